# The Debian package: `cpack -G DEB` in a build folder gives
# battery-dfi-update_<version>_<arch>.deb with the tool, its Qt dialog module, a man page made from
# --help and an example settings file. Depends comes from dpkg-shlibdeps.
include(GNUInstallDirs)

find_program(BDU_HELP2MAN help2man REQUIRED)
find_program(BDU_GZIP gzip REQUIRED)
set(BDU_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/battery-dfi-update.1.gz)
add_custom_command(
  OUTPUT ${BDU_MAN_PAGE}
  COMMAND ${BDU_HELP2MAN} --no-info --section=1 --name=${PROJECT_DESCRIPTION}
          --output=battery-dfi-update.1 $<TARGET_FILE:battery-dfi-update>
  COMMAND ${BDU_GZIP} -9nf battery-dfi-update.1
  DEPENDS battery-dfi-update
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Writing the man page from --help"
  VERBATIM)
add_custom_target(bdu_man_page ALL DEPENDS ${BDU_MAN_PAGE})

install(FILES ${BDU_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/battery-dfi-update.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME battery-dfi-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(BDU_PACKAGE_MAINTAINER "battery-dfi-update developers <battery-dfi-update@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BDU_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Rewrites a battery fuel gauge's data flash from a data flash image over I2C, then switches\n\
the gauge's Impedance Track on and checks that it runs. The operator uses one dialog (Qt) or\n\
a scripted console operator; an emulated gauge stands in for the hardware in dry runs.")
include(CPack)
