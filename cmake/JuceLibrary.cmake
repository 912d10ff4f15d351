# JUCE's modules, compiled once into one static library that the program's
# library, the application and the tests link.

set(VEXMOOR_JUCE_MODULES
    juce_core juce_data_structures juce_events juce_graphics
    juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_processors juce_audio_utils juce_dsp)

# Debian's JUCE ships without its bundled codecs: use the system's.
pkg_check_modules(VEXMOOR_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)
pkg_check_modules(VEXMOOR_LINUX REQUIRED IMPORTED_TARGET
    alsa jack freetype2 fontconfig libcurl)

add_library(vexmoor_juce STATIC)
_juce_initialise_target(vexmoor_juce VERSION ${PROJECT_VERSION})

set(_juce_defs
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_APPLICATION_NAME_STRING="Vexmoor"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
foreach(_m IN LISTS VEXMOOR_JUCE_MODULES)
    list(APPEND _juce_defs JUCE_MODULE_AVAILABLE_${_m}=1)
endforeach()

target_compile_definitions(vexmoor_juce PUBLIC ${_juce_defs}
    # JUCE's headers change their layout with DEBUG: everything that links
    # the library must agree with it.
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)
target_include_directories(vexmoor_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

foreach(_m IN LISTS VEXMOOR_JUCE_MODULES)
    target_link_libraries(vexmoor_juce PRIVATE juce::${_m})
endforeach()

target_link_libraries(vexmoor_juce
    PRIVATE juce::juce_recommended_config_flags
    PUBLIC PkgConfig::VEXMOOR_CODECS PkgConfig::VEXMOOR_LINUX Threads::Threads ${CMAKE_DL_LIBS} rt)

# JUCE's own sources are not ours to keep warning-free.
target_compile_options(vexmoor_juce PRIVATE -w)

# JUCE's audio readers shift negative samples left, which C++17 leaves
# undefined and every compiler does as meant: the undefined-behaviour
# sanitizer build lets that pass in those readers alone.
if(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*undefined")
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
endif()

# The sanitizer builds link JUCE's drawing, windows and plug-in hosting but
# their checks hardly run them: there these compile with the lighter options
# given here (-O1), which take about two thirds of the time.
set(VEXMOOR_JUCE_GUI_OPTIONS "" CACHE STRING "Compile options for JUCE's GUI and plug-in modules (sanitizer builds)")
if(VEXMOOR_JUCE_GUI_OPTIONS)
    file(GLOB _vexmoor_juce_gui_sources
        "${JUCE_MODULES_DIR}/juce_graphics/*.cpp" "${JUCE_MODULES_DIR}/juce_gui_basics/*.cpp"
        "${JUCE_MODULES_DIR}/juce_gui_extra/*.cpp" "${JUCE_MODULES_DIR}/juce_audio_processors/*.cpp")
    set_source_files_properties(${_vexmoor_juce_gui_sources} PROPERTIES COMPILE_OPTIONS "${VEXMOOR_JUCE_GUI_OPTIONS}")
endif()
