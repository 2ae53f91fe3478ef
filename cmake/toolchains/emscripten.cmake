# The web build: Debian's emscripten, against the zlib, libpng and header-only
# libraries that scripts/web-deps.sh makes, passed in as KGS_WEB_DEPS. What
# each program is linked for (node or a page) is up to its target.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(KGS_WEB_DEPS "" CACHE PATH "libraries for the web build made by scripts/web-deps.sh")
# CMake's own compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KGS_WEB_DEPS)
if(NOT EXISTS "${KGS_WEB_DEPS}/lib/libpng.a")
  message(FATAL_ERROR "KGS_WEB_DEPS='${KGS_WEB_DEPS}' holds no libpng.a; "
                      "make the libraries with scripts/web-deps.sh and pass -DKGS_WEB_DEPS=<its path>")
endif()
# Searched before emscripten's sysroot, whose ports would download.
list(PREPEND CMAKE_FIND_ROOT_PATH "${KGS_WEB_DEPS}")

# Without -fexceptions every throw aborts, and the tool reports errors by
# raising. No -pthread: threads in a page need SharedArrayBuffer.
# Link-time optimisation inlines the drawing calls across the libraries, which
# the painter makes hundreds of thousands of a sheet: a fifth less time.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -flto")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -flto -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1")

# The linker runs emscripten's JavaScript tools under node, needing Debian's
# acorn, which a node from outside Debian does not search for.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
