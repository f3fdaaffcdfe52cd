# Versionless targets (Qt::Widgets) and helpers from here on serve both builds.
if(GARDIX_QT_MAJOR STREQUAL "6")
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
else()
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

# SQLCipher is linked statically and its symbols stay inside our binaries, so a
# host that loads another SQLite in the same process is not bound to ours.
find_library(SQLCIPHER_STATIC NAMES libsqlcipher.a REQUIRED)
find_path(SQLCIPHER_INCLUDE_DIR sqlcipher/sqlite3.h REQUIRED)
# Debian's archive reads stdout/stderr directly in one place (sqlcipher_cipher_profile),
# which a shared library cannot link. A copy with those two names renamed links;
# src/platform/db/SqlcipherStdio.cpp defines them.
find_program(GARDIX_OBJCOPY NAMES objcopy REQUIRED)
set(SQLCIPHER_LINKABLE ${CMAKE_BINARY_DIR}/sqlcipher/libsqlcipher-linkable.a)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sqlcipher)
execute_process(COMMAND ${GARDIX_OBJCOPY} --redefine-sym stdout=gardix_sqlcipher_stdout
                        --redefine-sym stderr=gardix_sqlcipher_stderr ${SQLCIPHER_STATIC} ${SQLCIPHER_LINKABLE}
                COMMAND_ERROR_IS_FATAL ANY)
set(SQLCIPHER_STATIC ${SQLCIPHER_LINKABLE})
add_library(gardix_sqlcipher INTERFACE)
target_include_directories(gardix_sqlcipher SYSTEM INTERFACE ${SQLCIPHER_INCLUDE_DIR}/sqlcipher)
target_compile_definitions(gardix_sqlcipher INTERFACE SQLITE_HAS_CODEC)
target_link_libraries(gardix_sqlcipher INTERFACE ${SQLCIPHER_STATIC} OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

# Debian's /usr/bin/lrelease may belong to either Qt; the one of the Qt we build on comes first.
find_program(GARDIX_LRELEASE NAMES lrelease lrelease-qt${GARDIX_QT_MAJOR}
             HINTS /usr/lib/qt${GARDIX_QT_MAJOR}/bin /usr/lib/x86_64-linux-gnu/qt${GARDIX_QT_MAJOR}/bin REQUIRED)

# gardix_add_resources(target name PREFIX prefix BASE dir FILES files...): Qt 6's
# qt_add_resources target form; Qt 5 has only the .qrc form, so a .qrc is written.
function(gardix_add_resources target name)
  cmake_parse_arguments(ARG "" "PREFIX;BASE" "FILES" ${ARGN})
  if(NOT ARG_BASE)
    set(ARG_BASE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(GARDIX_QT_MAJOR STREQUAL "6")
    qt_add_resources(${target} ${name} PREFIX ${ARG_PREFIX} BASE ${ARG_BASE} FILES ${ARG_FILES})
    return()
  endif()
  set(_entries "")
  foreach(_file ${ARG_FILES})
    get_filename_component(_abs ${_file} ABSOLUTE BASE_DIR ${ARG_BASE})
    file(RELATIVE_PATH _alias ${ARG_BASE} ${_abs})
    string(APPEND _entries "    <file alias=\"${_alias}\">${_abs}</file>\n")
  endforeach()
  set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  file(CONFIGURE OUTPUT ${_qrc} CONTENT "<RCC>\n  <qresource prefix=\"${ARG_PREFIX}\">\n${_entries}  </qresource>\n</RCC>\n")
  qt5_add_resources(_cpp ${_qrc})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY")
    # As objects of whoever links it: from an archive the linker would drop them.
    add_library(${target}_${name} OBJECT ${_cpp})
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${target}_${name}>)
  else()
    target_sources(${target} PRIVATE ${_cpp})
  endif()
endfunction()
