# What `cmake --install` puts where, for the package this build makes (gardix4 on
# Qt 6, gardix3 on Qt 5): the library with its SONAME, the host's headers, the
# translations, the two programs, a CMake package config and a pkg-config file.
# Three install components, one Debian package each (see GardixPackaging.cmake):
#   runtime  the shared library and its translations
#   dev      headers, the unversioned .so link, the CMake config, the .pc file
#   setup    gardixsetup and gardix-designer
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

string(REGEX REPLACE "^gardix" "Gardix" GARDIX_CMAKE_PACKAGE ${GARDIX_PACKAGE})  # Gardix4 / Gardix3
set(GARDIX_QT_PACKAGE Qt${GARDIX_QT_MAJOR})
set(GARDIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${GARDIX_CMAKE_PACKAGE})
set(GARDIX_INSTALL_TRANSLATIONSDIR ${CMAKE_INSTALL_DATADIR}/${GARDIX_PACKAGE}/translations)
# Each build's headers in a folder of its own (include/gardix4/gardix/gardix.h), so
# that both -dev packages install side by side; a host still writes <gardix/gardix.h>.
set(GARDIX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/${GARDIX_PACKAGE})
set(GARDIX_INSTALL_HEADERDIR ${GARDIX_INSTALL_INCLUDEDIR}/gardix)

# The host's API, installed as it lies in src/gardix/: TGardix, TUser and EGardixError
# (<gardix/gardix.h>), ReadFormFile for stored forms (<gardix/FormReader.h>) and the
# headers they include, with the generated export macros beside them.
set(GARDIX_PUBLIC_HEADERS gardix/gardix.h gardix/FormReader.h gardix/Component.h gardix/Events.h
                          gardix/Exception.h)

install(TARGETS ${GARDIX_PACKAGE} EXPORT GardixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${GARDIX_INSTALL_INCLUDEDIR})
set_target_properties(${GARDIX_PACKAGE} PROPERTIES EXPORT_NAME ${GARDIX_PACKAGE})

list(TRANSFORM GARDIX_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/src/ OUTPUT_VARIABLE _gardix_headers)
# The export macros also say whether this build offers the table operations.
install(FILES ${_gardix_headers} ${CMAKE_BINARY_DIR}/generated/gardix/gardix_export.h
        DESTINATION ${GARDIX_INSTALL_HEADERDIR} COMPONENT dev)

file(GLOB GARDIX_TS_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/component/translations/*.ts)
foreach(ts IN LISTS GARDIX_TS_FILES)
  get_filename_component(name ${ts} NAME_WE)
  install(FILES ${CMAKE_BINARY_DIR}/translations/${name}.qm DESTINATION ${GARDIX_INSTALL_TRANSLATIONSDIR}
          COMPONENT runtime)
endforeach()

# The programs find the library relative to themselves, wherever the tree is installed.
set_target_properties(gardixsetup gardix-designer PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS gardixsetup gardix-designer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT setup)

install(EXPORT GardixTargets NAMESPACE Gardix:: FILE ${GARDIX_CMAKE_PACKAGE}Targets.cmake
        DESTINATION ${GARDIX_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/GardixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/${GARDIX_CMAKE_PACKAGE}Config.cmake
  INSTALL_DESTINATION ${GARDIX_INSTALL_CMAKEDIR}
  PATH_VARS GARDIX_INSTALL_TRANSLATIONSDIR)
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/${GARDIX_CMAKE_PACKAGE}ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/${GARDIX_CMAKE_PACKAGE}Config.cmake
              ${CMAKE_BINARY_DIR}/install/${GARDIX_CMAKE_PACKAGE}ConfigVersion.cmake
        DESTINATION ${GARDIX_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config: paths relative to the .pc file, so an installed tree can move.
file(RELATIVE_PATH GARDIX_PC_PREFIX_FROM_PCDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" GARDIX_PC_PREFIX_FROM_PCDIR "${GARDIX_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/gardix.pc.in ${CMAKE_BINARY_DIR}/install/${GARDIX_PACKAGE}.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${GARDIX_PACKAGE}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
