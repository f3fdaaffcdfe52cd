find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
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

find_program(GARDIX_LRELEASE NAMES lrelease lrelease-qt6 HINTS /usr/lib/qt6/bin REQUIRED)
