# Windows x86-64 with Debian's MinGW-w64 compilers (the POSIX-threads flavour, GCC 12). Programs
# built for the tests run under Wine (cmake/wine-run), which ctest calls for them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The C libraries built for Windows by scripts/windows-libraries are searched beside MinGW's own.
if(DEFINED ENV{NIMBRALE_WINDOWS_LIBS})
    set(NIMBRALE_WINDOWS_LIBS "$ENV{NIMBRALE_WINDOWS_LIBS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(NIMBRALE_WINDOWS_LIBS "$ENV{XDG_CACHE_HOME}/nimbrale-windows-libs")
else()
    set(NIMBRALE_WINDOWS_LIBS "$ENV{HOME}/.cache/nimbrale-windows-libs")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${NIMBRALE_WINDOWS_LIBS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes linked in: nothing of MinGW's has to travel beside what is built.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../wine-run")
