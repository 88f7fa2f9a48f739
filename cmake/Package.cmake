# Debian packages, made by CPack from the install rules (cmake/Install.cmake):
#
#   cd build && cpack          (scripts/package.sh does it and checks the result)
#
# gives tamsi-voro_VERSION-1_ARCH.deb (the game) and, when the service is
# built, tamsi-voro-scoreboard_VERSION-1_ARCH.deb.  dpkg-shlibdeps works out
# the runtime libraries each package depends on, so `apt install ./FILE.deb`
# pulls in those and nothing of the build.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamsi-voro)
set(CPACK_PACKAGE_VENDOR "Quillo Games")
set(CPACK_PACKAGE_CONTACT "Tamsi Voro developers <tamsi-voro@quillogames.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(TARGET tamsi-scoreboard)
  list(APPEND CPACK_COMPONENTS_ALL scoreboard)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The game.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME tamsi-voro)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Opening web pages; the online board (libcurl is loaded when it first
# connects, so dpkg-shlibdeps cannot see it); the error dialog, the
# clipboard (for names typed on the online board) when one of these tools
# is there.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils, libcurl4")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "zenity | kdialog | x11-utils, xclip | xsel | wl-clipboard, tamsi-voro-scoreboard")
set(CPACK_DEBIAN_GAME_DESCRIPTION "casual brick-breaker across fifteen areas of a map
Tamsi Voro is a brick-breaker for the desktop. Steer the bat with the
mouse, keep the balls in play and break the bricks. Broken bricks drop
power-ups, gems, animals and treasures to catch with the bat. Fifteen areas
of eight levels each are joined on a travel map; finishing an area opens the
next one.

The game keeps a local high-score table and can post scores to an online
scoreboard (see the tamsi-voro-scoreboard package).")

# The scoreboard service.
set(CPACK_DEBIAN_SCOREBOARD_PACKAGE_NAME tamsi-voro-scoreboard)
set(CPACK_DEBIAN_SCOREBOARD_PACKAGE_SECTION games)
# The maintainer scripts make the system user with systemd-sysusers, or with
# adduser where systemd is missing.
set(CPACK_DEBIAN_SCOREBOARD_PACKAGE_DEPENDS "systemd | adduser")
set(CPACK_DEBIAN_SCOREBOARD_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/dist/deb-scoreboard/postinst
  ${CMAKE_SOURCE_DIR}/dist/deb-scoreboard/prerm
  ${CMAKE_SOURCE_DIR}/dist/deb-scoreboard/postrm
  ${CMAKE_SOURCE_DIR}/dist/deb-scoreboard/conffiles)
set(CPACK_DEBIAN_SCOREBOARD_DESCRIPTION "online scoreboard service for Tamsi Voro
The service stores and ranks the scores that Tamsi Voro posts while it is
played, over HTTP, in an SQLite file or a PostgreSQL database. It runs as
the systemd service tamsi-scoreboard under its own system user, with its
scores in /var/lib/tamsi-scoreboard, and answers on 127.0.0.1 until
/etc/default/tamsi-scoreboard says otherwise.")

include(CPack)
