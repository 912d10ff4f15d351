# The program's own code: one static library, then the application.

pkg_check_modules(VEXMOOR_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

file(GLOB_RECURSE VEXMOOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
list(FILTER VEXMOOR_SOURCES EXCLUDE REGEX "/src/app/Main\\.cpp$")

add_library(vexmoor_core STATIC ${VEXMOOR_SOURCES})
target_include_directories(vexmoor_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(vexmoor_core
    PUBLIC vexmoor_juce PkgConfig::VEXMOOR_FFMPEG
    PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
target_compile_options(vexmoor_core PRIVATE -Werror=return-type)

file(GLOB VEXMOOR_FONTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/*.ttf")
if(VEXMOOR_FONTS)
    juce_add_binary_data(vexmoor_fonts NAMESPACE VexmoorFonts SOURCES ${VEXMOOR_FONTS})
    set_target_properties(vexmoor_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(vexmoor_core PUBLIC vexmoor_fonts)
    target_compile_definitions(vexmoor_core PUBLIC VEXMOOR_HAS_FONTS=1)
endif()

add_executable(vexmoor "${CMAKE_CURRENT_SOURCE_DIR}/src/app/Main.cpp")
target_link_libraries(vexmoor PRIVATE vexmoor_core
    juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
