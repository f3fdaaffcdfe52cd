# Debian packages, one per install component (cpack -G DEB, run by scripts/package):
#   lib<package>      the shared library and its translations
#   lib<package>-dev  headers, the .so link, the CMake config, the .pc file
#   gardixsetup       gardixsetup and gardix-designer (from the Qt 6 build only:
#                     one package may own /usr/bin/gardixsetup)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the library lands in Debian's
# multiarch directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gardix)
set(CPACK_PACKAGE_VENDOR "Gardix")
set(CPACK_PACKAGE_CONTACT "Gardix developers <gardix@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Login and access-level component for Qt Widgets applications")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(GARDIX_QT_MAJOR STREQUAL "6")
  list(APPEND CPACK_COMPONENTS_ALL setup)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library comes from the package built beside the programs, not from the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(GARDIX_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lib${GARDIX_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Gardix login and access-level component (Qt ${GARDIX_QT_MAJOR} build)
 The shared library ${GARDIX_PACKAGE}: a login dialog, the current user, access
 checks, password change and users administration on an encrypted users table.
 Its translations are in ${CMAKE_INSTALL_FULL_DATADIR}/${GARDIX_PACKAGE}/translations.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
# The dictionary of the password check (libcrack2 only recommends it): without it a
# table whose policy asks for the dictionary takes no new password.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS cracklib-runtime)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME lib${GARDIX_PACKAGE}-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
if(GARDIX_QT_MAJOR STREQUAL "6")
  set(GARDIX_DEB_QT_DEV qt6-base-dev)
else()
  set(GARDIX_DEB_QT_DEV qtbase5-dev)
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "lib${GARDIX_PACKAGE} (= ${GARDIX_DEB_VERSION}), ${GARDIX_DEB_QT_DEV}")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "Gardix login component, development files (Qt ${GARDIX_QT_MAJOR} build)
 Headers under ${CMAKE_INSTALL_FULL_INCLUDEDIR}/${GARDIX_PACKAGE}/gardix, the CMake package ${GARDIX_CMAKE_PACKAGE}
 (find_package(${GARDIX_CMAKE_PACKAGE}), target Gardix::${GARDIX_PACKAGE}) and
 the pkg-config file ${GARDIX_PACKAGE}.pc.")

set(CPACK_DEBIAN_SETUP_PACKAGE_NAME gardixsetup)
set(CPACK_DEBIAN_SETUP_PACKAGE_SECTION utils)
# shlibdeps cannot name a package that is not installed yet: the exact library version.
set(CPACK_DEBIAN_SETUP_PACKAGE_DEPENDS "lib${GARDIX_PACKAGE} (= ${GARDIX_DEB_VERSION})")
# Qt's own buttons in the setup window's Portuguese
set(CPACK_DEBIAN_SETUP_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_SETUP_DESCRIPTION
    "Gardix setup program and form designer
 gardixsetup creates a users table with its master record (window or command
 line); gardix-designer edits the stored forms a host loads its TGardix from.")

include(CPack)
