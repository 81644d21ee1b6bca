# Install rules and the Debian package: the programs, the menu entry, the icon and the manual
# pages. Included from the top level after every program target exists.
include(GNUInstallDirs)

set(QUILLON_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(QUILLON_ICON_SVG ${QUILLON_DATA_DIR}/icons/quillon.svg)

set(QUILLON_PROGRAMS quillon quillon-sim quillon-cli)
install(TARGETS ${QUILLON_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${QUILLON_DATA_DIR}/quillon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLON_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Unattended sync: the example list of loggers (a conffile, so local edits survive upgrades) and
# a systemd user service and timer that run it, installed disabled. User units, because the sync
# fills the archive of the user who reads it in the desktop utility.
install(FILES ${QUILLON_DATA_DIR}/sync/loggers.conf DESTINATION /etc/quillon)
install(FILES ${QUILLON_DATA_DIR}/sync/quillon-sync.service ${QUILLON_DATA_DIR}/sync/quillon-sync.timer
        DESTINATION lib/systemd/user)
# The site monitor, which a site runs in place of the timer: installed disabled too.
install(FILES ${QUILLON_DATA_DIR}/sync/quillon-monitor.service DESTINATION lib/systemd/user)
set(QUILLON_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
file(WRITE ${QUILLON_CONFFILES} "/etc/quillon/loggers.conf\n")

# Bitmap icons for menus and panels that do not draw SVG, rendered from the one drawing.
find_program(QUILLON_RSVG_CONVERT rsvg-convert)
if(QUILLON_RSVG_CONVERT)
  set(icon_outputs)
  foreach(size 16 32 48 64 128 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/quillon.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${QUILLON_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
              ${QUILLON_ICON_SVG}
      DEPENDS ${QUILLON_ICON_SVG}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND icon_outputs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(quillon_icons ALL DEPENDS ${icon_outputs})
else()
  message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): only the SVG icon "
                  "will be installed")
endif()

# Manual pages come from each program's --help, so they cannot drift from it. A sanitized tree
# is never installed, and running its programs at build time would trip the leak checker.
find_program(QUILLON_HELP2MAN help2man)
if(QUILLON_HELP2MAN AND NOT QUILLON_SANITIZE)
  set(QUILLON_MAN_NAME_quillon "desktop utility for Quillon Wi-Fi environmental data loggers")
  set(QUILLON_MAN_NAME_quillon-sim "stand-in Quillon data logger on TCP")
  set(QUILLON_MAN_NAME_quillon-cli "Quillon data logger utility for the terminal")
  set(man_outputs)
  foreach(program ${QUILLON_PROGRAMS})
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
    # Run by bare name from PATH so the pages show "quillon", not the build tree's path.
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}"
              QT_QPA_PLATFORM=offscreen
              ${QUILLON_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
              "--name=${QUILLON_MAN_NAME_${program}}"
              --include=${QUILLON_DATA_DIR}/man/see-also.h2m --output=${page} ${program}
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${QUILLON_DATA_DIR}/man/see-also.h2m
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND man_outputs ${page}.gz)
  endforeach()
  add_custom_target(quillon_man_pages ALL DEPENDS ${man_outputs})
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(NOT QUILLON_HELP2MAN)
  message(WARNING "help2man not found: no manual pages will be installed")
endif()

# The copyright and the changelog every Debian package carries. The changelog's latest entry
# must name this version, so that a release cannot go out without one.
set(QUILLON_DEBIAN_DIR ${QUILLON_DATA_DIR}/debian)
file(STRINGS ${QUILLON_DEBIAN_DIR}/changelog QUILLON_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUILLON_CHANGELOG_TOP MATCHES "^quillon \\(([^)]+)\\)"
   OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/debian/changelog needs an entry for version ${PROJECT_VERSION} "
                      "at its top")
endif()
set(QUILLON_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
add_custom_command(
  OUTPUT ${QUILLON_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${QUILLON_DEBIAN_DIR}/changelog ${QUILLON_CHANGELOG}
  COMMAND gzip -9nf ${QUILLON_CHANGELOG}
  DEPENDS ${QUILLON_DEBIAN_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(quillon_changelog ALL DEPENDS ${QUILLON_CHANGELOG}.gz)
install(FILES ${QUILLON_DEBIAN_DIR}/copyright ${QUILLON_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies are read from the programs' linked libraries by
# dpkg-shlibdeps, so they follow whatever the build actually links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon utility developers")
set(CPACK_PACKAGE_CONTACT "Quillon utility developers <quillon-dev@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop utility for Quillon Wi-Fi environmental data loggers")
# dpkg shows the long description as written, so its lines are kept short.
set(CPACK_PACKAGE_DESCRIPTION
    "Links a PC to one Quillon data logger over TCP: shows its identity, firmware,\n"
    "signal, clock and live readings (temperature, humidity, dew point,\n"
    "illuminance), switches its outputs, sets its calibration offsets, configures\n"
    "data logging, output rules, display and network settings, updates its\n"
    "firmware, and downloads, charts and exports its log memory.\n"
    "Includes quillon-cli for terminals and scripts, and quillon-sim, a stand-in\n"
    "logger for trying the utility without hardware.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUILLON_CONFFILES})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/[.]cache/" "/build[^/]*/")
include(CPack)
