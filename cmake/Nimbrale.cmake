# Helpers shared by the plug-in, its tools, tests and benchmarks.

# Warnings are errors in the project's own sources (not in JUCE's).
function(nimbrale_strict_sources)
    if(MSVC)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "/W4;/WX")
    else()
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
            "-Wall;-Wextra;-Wshadow;-Wno-shadow-field-in-constructor;-Werror")
    endif()
endfunction()

# The engine's arithmetic must not depend on the compiler's mood (the engine's libraries give
# these flags to everything that links them).
if(MSVC)
    set(NIMBRALE_FP_FLAGS /fp:precise)
else()
    set(NIMBRALE_FP_FLAGS -ffp-contract=off -fno-fast-math)
endif()

# Debian's JUCE strips the bundled zlib and codecs: link the system ones. The Windows build links
# zlib, libpng and libjpeg built for it (scripts/windows-libraries) and reads no FLAC or Ogg files.
function(nimbrale_link_system_codecs target)
    if(NIMBRALE_SYSTEM_JUCE AND WIN32)
        set(ZLIB_USE_STATIC_LIBS ON)
        find_package(ZLIB REQUIRED)
        find_package(PNG REQUIRED)
        find_package(JPEG REQUIRED)
        target_link_libraries(${target} PRIVATE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
        target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
            JUCE_USE_WINDOWS_MEDIA_FORMAT=0)
    elseif(NIMBRALE_SYSTEM_JUCE)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(NIMBRALE_CODECS REQUIRED IMPORTED_TARGET zlib flac vorbis vorbisenc vorbisfile ogg)
        target_link_libraries(${target} PRIVATE PkgConfig::NIMBRALE_CODECS)
    endif()
endfunction()

# Executables that reuse the plug-in's compiled shared code (JUCE is compiled only once).
function(nimbrale_use_shared_code target)
    target_link_libraries(${target} PRIVATE Nimbrale nimbrale_dsp)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Nimbrale,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Nimbrale,COMPILE_DEFINITIONS>)
endfunction()

# GoogleTest for the tests of this directory: Debian's sources compiled for the target where the
# build is a cross build or asks for it (another C++ library), else Debian's library. A macro, so
# that what find_package finds is seen where it is called.
macro(nimbrale_use_googletest)
    if(CMAKE_CROSSCOMPILING OR NIMBRALE_GTEST_FROM_SOURCE)
        if(NOT TARGET GTest::gtest)
            set(INSTALL_GTEST OFF)
            add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
        endif()
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endmacro()
