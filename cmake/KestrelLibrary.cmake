# Shared compile settings and the one-library-per-folder helper.

add_library(kgs_options INTERFACE)
target_include_directories(kgs_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(kgs_options INTERFACE -Wall -Wextra)
# The renderers reproduce OpenGL's single-precision arithmetic: no contraction
# of a multiply and an add that OpenGL rounds separately, on any target.
target_compile_options(kgs_options INTERFACE -ffp-contract=off)
if(KGS_PLAIN_BLEND_LANES)
  target_compile_definitions(kgs_options INTERFACE KGS_PLAIN_BLEND_LANES)
endif()
if(KGS_RASTER_THREAD)
  target_compile_definitions(kgs_options INTERFACE KGS_RASTER_THREAD=1)
else()
  target_compile_definitions(kgs_options INTERFACE KGS_RASTER_THREAD=0)
endif()
if("win32" IN_LIST KGS_PLATFORMS)
  # <windows.h> reaches shared code through OpenGL's header; these keep its
  # macros (min, max, DrawText, ...) from renaming the project's own names.
  target_compile_definitions(kgs_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX NODRAWTEXT)
endif()
if(KGS_WARNINGS_AS_ERRORS)
  target_compile_options(kgs_options INTERFACE -Werror)
endif()
if(KGS_SANITIZE)
  target_compile_options(kgs_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kgs_options INTERFACE -fsanitize=address,undefined)
endif()
if(KGS_SANITIZE_THREADS)
  target_compile_options(kgs_options INTERFACE -fsanitize=thread)
  target_link_options(kgs_options INTERFACE -fsanitize=thread)
endif()
if(KGS_FUZZ)
  target_compile_options(kgs_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(kgs_options INTERFACE -fsanitize=address,undefined)
endif()

# Platform files: a source whose name starts with a platform's name and "_"
# (runtime/posix_platform.cpp, system/sdl_system_driver.cpp) holds that
# platform's calls and is built only when the target has that platform.
set(KGS_ALL_PLATFORMS posix win32 web sdl x11)
set(KGS_PLATFORMS "posix;sdl;x11" CACHE STRING "The platforms the target has, of: ${KGS_ALL_PLATFORMS}")

# Drops from the list named by sources_var the platform files of platforms the
# target lacks, and the OpenGL renderer's folder or the file that stands in for
# it, by KGS_OPENGL.
function(kgs_select_platform_files sources_var)
  set(sources ${${sources_var}})
  if(KGS_OPENGL)
    list(FILTER sources EXCLUDE REGEX "/graphics/no_opengl\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "/graphics/opengl/[^/]*\\.cpp$")
  endif()
  foreach(platform IN LISTS KGS_ALL_PLATFORMS)
    if(NOT platform IN_LIST KGS_PLATFORMS)
      list(FILTER sources EXCLUDE REGEX "/${platform}_[^/]*\\.cpp$")
    endif()
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# kgs_add_library(<name> [DEPS <targets>...])
# Builds every .cpp of the calling folder and its subfolders (the platform
# files of the target's platforms only) into the library kgs_<name>.
function(kgs_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  kgs_select_platform_files(sources)
  if(sources)
    add_library(kgs_${name} STATIC ${sources})
    target_link_libraries(kgs_${name} PUBLIC kgs_options ${ARG_DEPS})
  else()
    add_library(kgs_${name} INTERFACE)
    target_link_libraries(kgs_${name} INTERFACE kgs_options ${ARG_DEPS})
  endif()
endfunction()

# kgs_add_test_folder(<name> [DEPS <targets>...])
# Builds every .cpp of the calling tests folder and its subfolders, but the
# programs that tests start (*_probe.cpp) and the platform files of platforms
# the target lacks (tests/generator/posix_export_test.cpp), into one GoogleTest binary,
# test_<name>. Every test carries the label <name>; suites named GL* also
# "gl" (they need a real OpenGL context), suites named *Display also "display"
# (they start their own X server under Xvfb), suites named Wine* also "wine"
# (they run the Windows build under Wine). Under the sanitizers, suites named
# GL*Display look for no leaks: once Mesa's GLX modules are loaded for a
# window, GCC 12's LeakSanitizer now and then reads a bogus range of the main
# thread's dynamic TLS ("DTLS 11 at 0x000000000ebf-0x001800001fc1") and the
# test dies at exit with "Tracer caught signal 11" after passing. The same
# window layer is leak-checked offscreen (GLWindow.*).
function(kgs_add_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_probe\\.cpp$")
  kgs_select_platform_files(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST kgs_${name}_tests
    DISCOVERY_TIMEOUT 60)
  # Discovery flattens a list of labels, so the tests are labelled after it,
  # from their discovered names.
  set(labels ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_labels.cmake)
  set(no_leak_check "")
  if(KGS_SANITIZE)
    set(no_leak_check "  if(test MATCHES \"^GL[^.]*Display\\\\.\")
    set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
  endif()
")
  endif()
  file(WRITE ${labels} "foreach(test IN LISTS kgs_${name}_tests)
  set(labels ${name})
  if(test MATCHES \"^GL\")
    list(APPEND labels gl)
  endif()
  if(test MATCHES \"^[^.]*Display\\\\.\")
    list(APPEND labels display)
  endif()
  if(test MATCHES \"^Wine\")
    list(APPEND labels wine)
  endif()
  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")
${no_leak_check}endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
endfunction()
