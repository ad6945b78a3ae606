# The Debian packages, `cpack -G DEB` in a build folder:
#   battery-dfi-update_<version>_<arch>.deb: the program (the scripted operator and --check), its
#     man page, an example settings file and the sample device folder; no Qt. Recommends the next.
#   battery-dfi-update-qt_<version>_<arch>.deb: the Qt dialog module, the desktop entry and the
#     icon; depends on exactly the same version of the first, and on Qt.
# A cross build packs both for the target architecture.
include(GNUInstallDirs)

# The first version in two packages; the one package of earlier versions held the dialog module.
set(BDU_FIRST_SPLIT_VERSION 1.1.0)

# FILE.gz, rebuilt with FILE, by the target NAME.
find_program(BDU_GZIP gzip REQUIRED)
function(bdu_gzip name file)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${BDU_GZIP} -9nkf ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${file}.gz)
endfunction()

# FILE.gz, made from the configured SOURCE.
function(bdu_configured_gzip name source file)
  configure_file(${source} ${file} @ONLY)
  bdu_gzip(${name} ${file})
endfunction()

# The man page's option tags come from the option table; a cross build runs the writer under its
# emulator.
set(BDU_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/battery-dfi-update.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/battery-dfi-update.1.in ${BDU_MAN_PAGE}.source @ONLY)
add_custom_command(
  OUTPUT ${BDU_MAN_PAGE}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:bdu-man-page> ${BDU_MAN_PAGE}.source ${BDU_MAN_PAGE}
  DEPENDS ${BDU_MAN_PAGE}.source bdu-man-page
  COMMENT "Writing the man page's options"
  VERBATIM)
bdu_gzip(bdu_man_page ${BDU_MAN_PAGE})

set(BDU_PACKAGE_MAINTAINER "battery-dfi-update <battery-dfi-update@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
# A native package's history, as Debian's tools look for it.
set(BDU_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog)
bdu_configured_gzip(bdu_changelog ${PROJECT_SOURCE_DIR}/docs/package/changelog.in ${BDU_CHANGELOG})

foreach(component tool qt)
  set(package battery-dfi-update)
  if(component STREQUAL qt)
    set(package battery-dfi-update-qt)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/package/copyright ${BDU_CHANGELOG}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${BDU_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/examples/battery-dfi-update.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tool)
# The system's settings file, every line commented and no key in it: a station sets its bus there,
# and a "not set up" refusal names it. A conffile, so an upgrade never overwrites a station's edits.
install(FILES ${PROJECT_SOURCE_DIR}/examples/battery-dfi-update.conf DESTINATION /etc COMPONENT tool)
set(BDU_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
file(WRITE ${BDU_CONFFILES} "/etc/battery-dfi-update.conf\n")
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${BDU_CONFFILES})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/DFI
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/docs/package/battery-dfi-update.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT qt)
install(FILES ${PROJECT_SOURCE_DIR}/docs/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME battery-dfi-update-qt COMPONENT qt)
install(FILES ${PROJECT_SOURCE_DIR}/docs/icons/battery-dfi-update.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT qt)
foreach(size 16 32 48)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/icons/battery-dfi-update-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME battery-dfi-update.png COMPONENT qt)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(BDU_QT)
  set(CPACK_COMPONENTS_ALL tool qt)
else()
  set(CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_PACKAGE_NAME battery-dfi-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BDU_PACKAGE_MAINTAINER})

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME battery-dfi-update)
# i2c-tools brings the i2c group and the udev rule that gives it each adapter, which real hardware
# needs, and i2cdetect for finding the gauge. libsystemd0 is loaded, not linked, for the shutdown
# inhibitor, so dpkg-shlibdeps cannot see it; without it an update runs with shutdown not blocked.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "battery-dfi-update-qt, i2c-tools, libsystemd0")
# Each package's description starts with its own summary line. CPack puts the project's summary
# before every description unless the summary is CPack's own default, which it leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# Lines within 80 columns, as Debian's tools show them.
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "Rewrites a battery fuel gauge's data flash from a data flash image over I2C\n\
It rewrites the gauge's data flash from the image for its firmware version,\n\
then switches the gauge's Impedance Track on and checks that it runs. This\n\
package holds the program with its scripted console operator and its\n\
read-only --check; the dialog is in battery-dfi-update-qt. An emulated gauge\n\
stands in for the hardware, for trying an update without a battery.")

set(CPACK_DEBIAN_QT_PACKAGE_NAME battery-dfi-update-qt)
set(CPACK_DEBIAN_QT_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_QT_PACKAGE_DEPENDS "battery-dfi-update (= ${PROJECT_VERSION})")
# The dialog module moved here from the single package of earlier versions.
set(CPACK_DEBIAN_QT_PACKAGE_BREAKS "battery-dfi-update (<< ${BDU_FIRST_SPLIT_VERSION})")
set(CPACK_DEBIAN_QT_PACKAGE_REPLACES "battery-dfi-update (<< ${BDU_FIRST_SPLIT_VERSION})")
set(CPACK_DEBIAN_QT_DESCRIPTION
    "Battery DFI Update dialog of battery-dfi-update (Qt 6)\n\
The operator's full-screen dialog of battery-dfi-update: a live\n\
charging-current readout, the Download DFI button and a progress bar, with\n\
its desktop entry and icon.")

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  # dpkg-shlibdeps looks up this machine's libraries unless told the target's architecture; cpack
  # reads this file before it runs dpkg-shlibdeps, so the armhf libraries (multiarch) are the ones
  # that name each Depends.
  set(BDU_CPACK_TARGET_ENV ${CMAKE_CURRENT_BINARY_DIR}/cpack-target-architecture.cmake)
  file(WRITE ${BDU_CPACK_TARGET_ENV}
       "set(ENV{DEB_HOST_ARCH} armhf)\nset(ENV{DEB_HOST_MULTIARCH} ${BDU_ARM_TRIPLET})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${BDU_CPACK_TARGET_ENV})
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/drop-ldconfig-scripts.cmake)
include(CPack)
