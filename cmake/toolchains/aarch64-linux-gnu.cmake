# 64-bit Arm Linux with Debian's cross compilers (g++-aarch64-linux-gnu),
# against a sysroot of Debian's arm64 library packages unpacked by
# scripts/arm64-sysroot.sh, passed in as KGS_ARM64_SYSROOT. Programs built
# here run under qemu-aarch64-static, for ctest and test discovery alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KGS_ARM64_SYSROOT "" CACHE PATH "arm64 sysroot made by scripts/arm64-sysroot.sh")
# CMake's own compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KGS_ARM64_SYSROOT)
if(NOT IS_DIRECTORY "${KGS_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "KGS_ARM64_SYSROOT='${KGS_ARM64_SYSROOT}' is not an arm64 sysroot; "
                      "make one with scripts/arm64-sysroot.sh and pass -DKGS_ARM64_SYSROOT=<its path>")
endif()

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The C library and its headers are the cross compiler's own; everything else
# is the sysroot's. Build tools (python3, pkg-config) stay the host's.
set(CMAKE_FIND_ROOT_PATH "${KGS_ARM64_SYSROOT}" /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KGS_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${KGS_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KGS_ARM64_SYSROOT}/usr/share/pkgconfig")

# Debian keeps architecture-specific headers (SDL2's _real_SDL_config.h) in a
# multiarch folder that only a native compiler searches by itself.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${KGS_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${KGS_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")

# GCC notes where it passes a structure of floats unlike GCC 9 did, which
# matters only when linking with code that such an old compiler built.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# The linker follows the libraries' own dependencies (SDL2 -> libpulse ->
# pulseaudio's private library, ...) through these folders.
set(_kgs_rpath_link "")
foreach(dir lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu/pulseaudio)
  string(APPEND _kgs_rpath_link " -Wl,-rpath-link,${KGS_ARM64_SYSROOT}/${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kgs_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kgs_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kgs_rpath_link}")

find_program(KGS_QEMU_AARCH64 qemu-aarch64-static)
if(NOT KGS_QEMU_AARCH64)
  set(KGS_QEMU_AARCH64 qemu-aarch64-static)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${KGS_QEMU_AARCH64};-L;${KGS_ARM64_SYSROOT}")
