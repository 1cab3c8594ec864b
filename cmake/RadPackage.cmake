# The Debian package of all programs (scripts/package.sh runs it): what
# `cmake --install` puts under the prefix, with dependencies that dpkg-shlibdeps
# reads from the binaries plus what the programs load at run time without linking.
set(RAD_PACKAGE_MAINTAINER "ORIS radon programs <oris-radon@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/oris-radon)

# Native package: its changelog is changelog.gz, compressed reproducibly.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oris-radon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RAD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and serial link programs for the ORIS-01 radon monitor")
set(CPACK_PACKAGE_DESCRIPTION "radplot opens the measurement files (*.rad) of the ORIS-01 radon monitor,
decodes their series into measurements of radon activity and shows them as a
step graph and a table, with averaging, text reports, printing and picture
export. radcomm talks to the instrument over a serial port: clock, measuring,
memory and downloads into measurement files. radreport does the viewer's
lists, tables, reports and graphs from the command line; radlink does radcomm's
commands and downloads from the command line, with a user timer for a daily
download; radarchive keeps every download in one archive (SQLite, or
PostgreSQL for a network of stations), each measurement once per instrument;
radcomm-passwd sets the service password; orissim simulates the instrument on
a pseudo-terminal.
The programs speak Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, never linked: the window fonts, Qt's Russian dialogs, and libpq
# (at an archive's first PostgreSQL connection).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n, libpq5")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
