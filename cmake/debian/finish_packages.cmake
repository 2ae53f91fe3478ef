# Run by CPack on the staged packages (CPACK_PRE_BUILD_SCRIPTS): what
# Debian asks of every package beyond the install rules, done here as
# debhelper would, so that `cmake --install` keeps its plain files. Each
# package gets the changelog and the copyright file in its
# /usr/share/doc/<package>, and its manual pages compressed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# gzip -9n: no name and no time in the header, so the same input gives the same bytes.
function(compress from to)
  execute_process(COMMAND gzip -9nc ${from} OUTPUT_FILE ${to} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
endfunction()

# The programs hold the code of the header-only libraries they are compiled
# with, whose notices come from the copyright files of Debian's packages of them.
file(READ ${CPACK_KGS_DEBIAN_DIR}/copyright copyright)
foreach(package libcli11-dev nlohmann-json3-dev)
  file(READ /usr/share/doc/${package}/copyright notice)
  string(APPEND copyright "\n/usr/share/doc/${package}/copyright:\n\n${notice}")
endforeach()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(root ${CPACK_TEMPORARY_DIRECTORY}/${component})
  set(doc ${root}/usr/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  file(MAKE_DIRECTORY ${doc})
  file(WRITE ${doc}/copyright "${copyright}")
  compress(${CPACK_KGS_DEBIAN_DIR}/changelog ${doc}/changelog.gz)
  file(GLOB_RECURSE pages ${root}/usr/share/man/*)
  foreach(page IN LISTS pages)
    compress(${page} ${page}.gz)
    file(REMOVE ${page})
  endforeach()
endforeach()
