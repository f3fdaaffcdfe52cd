# The API reference of the installed headers, by Doxygen: `cmake --build build
# --target apidoc` (scripts/apidoc) writes build/apidoc/html; any warning fails it.
# The tests build it too, so a broken comment fails CI.
if(GARDIX_BUILD_TESTS)
  find_program(GARDIX_DOXYGEN doxygen REQUIRED)
else()
  find_program(GARDIX_DOXYGEN doxygen)
endif()
if(NOT GARDIX_DOXYGEN)
  return()
endif()
set(GARDIX_APIDOC_DIR ${CMAKE_BINARY_DIR}/apidoc)
list(TRANSFORM GARDIX_PUBLIC_HEADERS PREPEND "${PROJECT_SOURCE_DIR}/src/" OUTPUT_VARIABLE _headers)
list(APPEND _headers ${PROJECT_SOURCE_DIR}/docs/apidoc/mainpage.md)
list(JOIN _headers " " GARDIX_APIDOC_INPUT)
set(GARDIX_APIDOC_DOXYFILE ${GARDIX_APIDOC_DIR}/Doxyfile)
configure_file(${PROJECT_SOURCE_DIR}/docs/apidoc/Doxyfile.in ${GARDIX_APIDOC_DOXYFILE} @ONLY)
add_custom_target(apidoc COMMAND ${GARDIX_DOXYGEN} ${GARDIX_APIDOC_DOXYFILE}
  COMMENT "API reference in ${GARDIX_APIDOC_DIR}/html" VERBATIM)
