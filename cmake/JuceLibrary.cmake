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

# A build that only checks (the sanitizer builds) may link the library another
# build already compiled, with the same definitions, instead of compiling
# JUCE again: VEXMOOR_PREBUILT_JUCE names that library's file.
set(VEXMOOR_PREBUILT_JUCE "" CACHE FILEPATH "A vexmoor_juce library built by another build, linked instead of compiling JUCE")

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

if(VEXMOOR_PREBUILT_JUCE)
    add_library(vexmoor_juce STATIC IMPORTED GLOBAL)
    set_target_properties(vexmoor_juce PROPERTIES IMPORTED_LOCATION "${VEXMOOR_PREBUILT_JUCE}")
    set(_juce_scope INTERFACE)
else()
    add_library(vexmoor_juce STATIC)
    _juce_initialise_target(vexmoor_juce VERSION ${PROJECT_VERSION})
    set(_juce_scope PUBLIC)
endif()

target_compile_definitions(vexmoor_juce ${_juce_scope} ${_juce_defs}
    # JUCE's headers change their layout with DEBUG: everything that links
    # the library must agree with it.
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)
target_include_directories(vexmoor_juce SYSTEM ${_juce_scope} "${JUCE_MODULES_DIR}")
target_link_libraries(vexmoor_juce ${_juce_scope}
    PkgConfig::VEXMOOR_CODECS PkgConfig::VEXMOOR_LINUX Threads::Threads ${CMAKE_DL_LIBS} rt)

if(NOT VEXMOOR_PREBUILT_JUCE)
    foreach(_m IN LISTS VEXMOOR_JUCE_MODULES)
        target_link_libraries(vexmoor_juce PRIVATE juce::${_m})
    endforeach()
    target_link_libraries(vexmoor_juce PRIVATE juce::juce_recommended_config_flags)

    # JUCE's own sources are not ours to keep warning-free.
    target_compile_options(vexmoor_juce PRIVATE -w)

    # JUCE's audio readers shift negative samples left, which C++17 leaves
    # undefined and every compiler does as meant: an undefined-behaviour
    # sanitizer build lets that pass in those readers alone.
    if(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*undefined")
        set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
    endif()
endif()
