# Versionless targets (Qt::Widgets) and helpers from here on serve both builds.
if(GARDIX_QT_MAJOR STREQUAL "6")
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
else()
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(PWQUALITY REQUIRED IMPORTED_TARGET pwquality)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

# The table engine: SQLCipher 4 (on SQLite 3) compiled here from the amalgamation that
# scripts/install-deps fetches and checks (cmake/sqlcipher.pin). Static, symbols hidden:
# a host that loads another SQLite in the same process is never bound to ours.
set(GARDIX_SQLCIPHER_DIR ${CMAKE_SOURCE_DIR}/.deps/sqlcipher-amalgamation CACHE PATH
    "Folder with the SQLCipher amalgamation (sqlite3.c, sqlite3.h) that scripts/install-deps fetches")
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/sqlcipher.pin _pin_sha256 REGEX "^sha256=")
string(REPLACE "sha256=" "" _pin_sha256 "${_pin_sha256}")
set(_pinned "")
if(EXISTS ${GARDIX_SQLCIPHER_DIR}/PINNED)
  file(STRINGS ${GARDIX_SQLCIPHER_DIR}/PINNED _pinned LIMIT_COUNT 1)
endif()
if(NOT EXISTS ${GARDIX_SQLCIPHER_DIR}/sqlite3.c OR NOT _pinned STREQUAL _pin_sha256)
  message(FATAL_ERROR "The SQLCipher amalgamation pinned in cmake/sqlcipher.pin is not in "
                      "${GARDIX_SQLCIPHER_DIR}: run scripts/install-deps (or point GARDIX_SQLCIPHER_DIR at it).")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GARDIX_SQLCIPHER_DIR}/PINNED)

set(_engine_definitions
    SQLCIPHER_CRYPTO_OPENSSL SQLITE_EXTRA_INIT=sqlcipher_extra_init
    SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown SQLITE_TEMP_STORE=2 HAVE_STDINT_H SQLITE_THREADSAFE=1
    # A table file may come from a shared folder: nothing in it may load code or
    # pass a string for a name, and deleted records (password hashes) are zeroed.
    SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_SECURE_DELETE
    # No log lines of its own on the host's stderr (a wrong key is reported by us).
    SQLCIPHER_OMIT_DEFAULT_LOGGING)
# Vendored C, not ours: the project's warning and sanitizer options, set after this, do
# not apply (the sanitizer build checks our calls into it, not its own code). Optimised
# in every build type (tests open many encrypted files); the -W options it trips with
# the project's set are listed off in case one is added. Its flags are these alone, not
# the build type's (it is the project's only C), so that trees of other build types can
# share one build: -g where the build type has debug information.
set(_engine_options -O2 -Wno-unused-parameter -Wno-sign-compare -Wno-pointer-arith)
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  list(APPEND _engine_options -g)
endif()
foreach(_config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_C_FLAGS_${_config} "")
endforeach()
set(_engine_properties C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)

# The engine is most of a minute of one core to compile, and the same in every build
# tree of a checkout (scripts/test makes three): the first tree that builds it leaves a
# copy in GARDIX_SQLCIPHER_CACHE_DIR, under a key of its source, compiler, OpenSSL and
# flags, and trees configured after that link the copy. A copy that is gone makes the
# tree configure again and build its own.
set(GARDIX_SQLCIPHER_CACHE_DIR ${CMAKE_SOURCE_DIR}/.deps/sqlcipher-lib CACHE PATH
    "Folder where build trees share the compiled SQLCipher engine (empty: each tree compiles its own)")
file(SHA256 ${GARDIX_SQLCIPHER_DIR}/sqlite3.c _engine_source)
string(SHA256 _engine_key "${_engine_source};${CMAKE_C_COMPILER};${CMAKE_C_COMPILER_VERSION};${OPENSSL_VERSION};\
${OPENSSL_INCLUDE_DIR};${CMAKE_C_FLAGS};SQLITE_HAS_CODEC;${_engine_definitions};${_engine_options};${_engine_properties}")
string(SUBSTRING ${_engine_key} 0 16 _engine_key)
set(_engine_cached ${GARDIX_SQLCIPHER_CACHE_DIR}/${_engine_key}/libgardix_sqlcipher.a)
if(GARDIX_SQLCIPHER_CACHE_DIR AND EXISTS ${_engine_cached})
  add_library(gardix_sqlcipher STATIC IMPORTED GLOBAL)
  set_target_properties(gardix_sqlcipher PROPERTIES IMPORTED_LOCATION ${_engine_cached})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_engine_cached})
  set(_engine_usage INTERFACE)
else()
  add_library(gardix_sqlcipher STATIC ${GARDIX_SQLCIPHER_DIR}/sqlite3.c)
  set_target_properties(gardix_sqlcipher PROPERTIES ${_engine_properties} AUTOMOC OFF)
  target_compile_definitions(gardix_sqlcipher PRIVATE ${_engine_definitions})
  target_compile_options(gardix_sqlcipher PRIVATE ${_engine_options})
  if(GARDIX_SQLCIPHER_CACHE_DIR)
    # Copied aside first and renamed into place: a copy is whole or not there.
    string(SHA1 _tree ${CMAKE_BINARY_DIR})
    add_custom_command(TARGET gardix_sqlcipher POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${GARDIX_SQLCIPHER_CACHE_DIR}/${_engine_key}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gardix_sqlcipher> ${_engine_cached}.${_tree}
      COMMAND ${CMAKE_COMMAND} -E rename ${_engine_cached}.${_tree} ${_engine_cached}
      VERBATIM)
  endif()
  set(_engine_usage PUBLIC)
endif()
target_include_directories(gardix_sqlcipher SYSTEM ${_engine_usage} ${GARDIX_SQLCIPHER_DIR})
target_compile_definitions(gardix_sqlcipher ${_engine_usage} SQLITE_HAS_CODEC)
target_link_libraries(gardix_sqlcipher ${_engine_usage} OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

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
