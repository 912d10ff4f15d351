# The program's own code: the audio side (processors, engine, platform
# layers) in one static library, everything on screen in a second that links
# it, then the application. A build with VEXMOOR_AUDIO_ONLY (the race check)
# stops after the audio library.

pkg_check_modules(VEXMOOR_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

file(GLOB_RECURSE VEXMOOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
list(FILTER VEXMOOR_SOURCES EXCLUDE REGEX "/src/app/Main\\.cpp$")
# The mapper's core needs JUCE alone: the race check builds it beside the audio side.
set(VEXMOOR_MIDI_CORE_SOURCES ${VEXMOOR_SOURCES})
list(FILTER VEXMOOR_MIDI_CORE_SOURCES INCLUDE REGEX "/src/midi/(MidiMapper|MidiDeviceProvider|ScriptedMidiSource|MidiMappingFile|MidiKeyTables)\\.(cpp|h)$")
set(VEXMOOR_AUDIO_SOURCES ${VEXMOOR_SOURCES})
list(FILTER VEXMOOR_AUDIO_SOURCES INCLUDE REGEX "/src/(dsp|engine|platform)/")
list(FILTER VEXMOOR_SOURCES EXCLUDE REGEX "/src/(dsp|engine|platform)/")

# Every source of ours includes JUCE's headers, which take most of its compile
# time: without a compiler cache they are parsed once per library instead.
# (With ccache they stay off: a precompiled header would differ between
# checkouts and defeat the cache they share.) Not juce_dsp: its SIMD overloads
# of jmin and jmax break explicit calls such as jmin<int64> where it is not
# included.
function(vexmoor_precompile target)
    if(VEXMOOR_PCH)
        target_precompile_headers(${target} PRIVATE
            <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h> ${ARGN})
        # Sources that ask for JUCE's X headers (X11*.cpp) must include them
        # first themselves, before anything precompiled.
        get_target_property(_sources ${target} SOURCES)
        foreach(_source IN LISTS _sources)
            if(_source MATCHES "X11[A-Za-z]*\\.cpp$")
                set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endif()
endfunction()

# Most of what is left is parsing our own headers and instantiating the same
# templates again in every source: without a compiler cache the program's and
# the tests' sources compile in batches of a few files each, which does that
# once per batch. (With ccache they stay off: a batch includes its sources by
# absolute path, which defeats a cache shared between checkouts.) Not the
# audio library: its vector code is tuned per source. Sources that include X's
# headers stay out of the batches: X's macros (None, Bool, Status, Success...)
# break the files compiled after them.
function(vexmoor_unity target)
    if(VEXMOOR_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A fixture in a source's anonymous namespace is in an included file
        # now, where GCC warns about the test classes derived from it.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        get_target_property(_sources ${target} SOURCES)
        foreach(_source IN LISTS _sources)
            if(_source MATCHES "\\.cpp$")
                file(STRINGS "${_source}" _x_includes REGEX "^#(include [<\"](X11/|app/XClient\\.h)|define JUCE_GUI_BASICS_INCLUDE_XHEADERS)")
                if(_x_includes)
                    set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endif()
        endforeach()
    endif()
endfunction()

add_library(vexmoor_audio STATIC ${VEXMOOR_AUDIO_SOURCES})
target_include_directories(vexmoor_audio PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(vexmoor_audio
    PUBLIC vexmoor_juce PkgConfig::VEXMOOR_FFMPEG
    PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
# The vector helpers are inlined into functions built for AVX, so the
# note about passing AVX vectors between differently built functions is moot.
target_compile_options(vexmoor_audio PRIVATE -Werror=return-type -Wno-psabi)
vexmoor_precompile(vexmoor_audio)

if(NOT VEXMOOR_AUDIO_ONLY)
    add_library(vexmoor_core STATIC ${VEXMOOR_SOURCES})
    target_link_libraries(vexmoor_core
        PUBLIC vexmoor_audio
        PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_compile_options(vexmoor_core PRIVATE -Werror=return-type)
    vexmoor_precompile(vexmoor_core)
    vexmoor_unity(vexmoor_core)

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
endif()
