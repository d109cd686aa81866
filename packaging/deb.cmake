# The Debian package of tavrin-drive (native tree only), made by CPack's DEB generator:
#   /usr/bin/tavrin-drive
#   /usr/share/man/man1/tavrin-drive.1.gz    the manual page, with the project's version
#   /usr/share/doc/tavrin-drive/README.md    the README, with the program's usage
#   /usr/share/doc/tavrin-drive/copyright
# Build it with
#   cmake --build DIR --target tavrin_deb_files && cpack --config DIR/CPackConfig.cmake -B OUTDIR
# which writes OUTDIR/tavrin-drive_<version>_<arch>.deb (scripts/test-deb and scripts/release do so).
# The package holds only the install component "drive", so nothing else the tree may install ends
# up in it, and packaging builds only what it holds (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY): a tree
# whose tests do not build yet can still be packaged.
if(TAVRIN_WINDOWS OR NOT TARGET tavrin-drive)
  return()
endif()

set(TAVRIN_DEB_DIR ${CMAKE_BINARY_DIR}/packaging)

# The manual page, with the version filled in, compressed as Debian keeps manual pages (-n: no
# name or time stamp in the archive, so that the same source gives the same package).
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrin-drive.1.in ${TAVRIN_DEB_DIR}/tavrin-drive.1 @ONLY)
find_program(TAVRIN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${TAVRIN_DEB_DIR}/tavrin-drive.1.gz
  COMMAND ${TAVRIN_GZIP} -9 -n -c ${TAVRIN_DEB_DIR}/tavrin-drive.1 > ${TAVRIN_DEB_DIR}/tavrin-drive.1.gz
  DEPENDS ${TAVRIN_DEB_DIR}/tavrin-drive.1
  COMMENT "Compressing the manual page tavrin-drive(1)")
add_custom_target(tavrin_manpage ALL DEPENDS ${TAVRIN_DEB_DIR}/tavrin-drive.1.gz)

# Everything the package holds.
add_custom_target(tavrin_deb_files DEPENDS tavrin-drive tavrin_manpage)

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS tavrin-drive RUNTIME DESTINATION bin COMPONENT drive)
install(FILES ${TAVRIN_DEB_DIR}/tavrin-drive.1.gz DESTINATION share/man/man1 COMPONENT drive)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION share/doc/tavrin-drive COMPONENT drive)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME tavrin-drive)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmarsh)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stand-in for the FB-100 floppy drive of a Brother knitting machine")
set(CPACK_PACKAGE_DESCRIPTION
  "tavrin-drive answers the drive commands of a Brother knitting machine on a\n"
  "USB serial cable and keeps the diskette as an 84160-byte disk image file\n"
  "(.bpd). The machine formats the disk, saves its patterns to it and loads them\n"
  "back as it would with a real FB-100 drive. A changed disk is written back to\n"
  "the file when the drive is stopped, never half written.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmarsh")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library versions the binary needs, as dpkg-shlibdeps (Debian's dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};drive;/")
include(CPack)
