# Installation and the Debian package (./dev.sh package): the program in bin,
# its desktop entry and icons, the computer-wide settings file naming the demo
# database (/etc/mivo/QOR, a conffile), and the notes for the installed
# program in share/doc/mivo. The desktop entry also tells the program that it
# is an installed copy (auth::programPlaces). Linux only.
include(GNUInstallDirs)

# `make install` and CPack need the program and its settings file, not the
# tests and benchmarks of a Release build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The demo settings, written by the program itself from the demo's constants
# (src/demo/demo_database.h), so that both always agree.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/demo/demo_database.h demo_constants
     REGEX "k(SettingsUser|SettingsPassword|ServerName|Catalogue) {\"")
foreach(line IN LISTS demo_constants)
  string(REGEX MATCH "(k[A-Za-z]+) {\"([^\"]*)\"" matched "${line}")
  set(demo_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
set(demo_settings ${PROJECT_BINARY_DIR}/packaging/QOR)
add_custom_command(OUTPUT ${demo_settings}
  COMMAND mivo --write-settings ${demo_kServerName} ${demo_kCatalogue} ${demo_kSettingsUser}
          ${demo_kSettingsPassword} --file ${demo_settings}
  DEPENDS mivo ${PROJECT_SOURCE_DIR}/src/demo/demo_database.h
  COMMENT "Writing the demo settings file for /etc/mivo/QOR" VERBATIM)
add_custom_target(mivo_demo_settings ALL DEPENDS ${demo_settings})

set(MIVO_SETTINGS_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/mivo)
install(TARGETS mivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${demo_settings} DESTINATION ${MIVO_SETTINGS_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/mivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/mivo.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/mivo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_SOURCE_DIR}/docs/sqlserver.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: mivo_<version>_<architecture>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MIVO developers <mivo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Распределение учебной нагрузки кафедры")
# CPack puts the summary on the Description line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "MIVO: the department's teaching load for an academic year, distributed
among its teachers, on the university's SQL Server database (through ODBC
and FreeTDS). Russian user interface. Right after installation it runs on
a demo database made in the user's folder at the first start; the
administrator points it at the server with mivo --write-settings, which
writes /etc/mivo/QOR.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# The shared libraries it links (Qt, SQLite, unixODBC, libxlsxwriter) from
# dpkg-shlibdeps; what it loads at run time by name: the Qt SQL drivers, the
# FreeTDS ODBC driver and the Russian Qt translation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-odbc, tdsodbc, qt6-translations-l10n")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${MIVO_SETTINGS_DIR}/QOR\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
include(CPack)
