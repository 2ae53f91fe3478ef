# 64-bit Windows with Debian's mingw-w64 compilers, against the libraries that
# scripts/windows-deps.sh builds (SDL2, libpng, GoogleTest and the header-only
# ones), passed in as KGS_WINDOWS_DEPS, and zlib from libz-mingw-w64-dev.
# Programs built here run under Wine, for ctest and test discovery alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The "posix" variant: its C++ library has std::thread and std::mutex, which the
# "win32" variant's lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Empty while windows-deps.sh builds the libraries themselves with this file.
set(KGS_WINDOWS_DEPS "" CACHE PATH "libraries for the Windows build made by scripts/windows-deps.sh")
# CMake's own compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KGS_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${KGS_WINDOWS_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's import library would make the tool need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# One .exe that needs only the DLLs every Windows has: the C++ and GCC
# runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KGS_WINE wine)
if(NOT KGS_WINE)
  set(KGS_WINE wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${KGS_WINE}")
