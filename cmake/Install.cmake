# What `cmake --install` puts where, laid out as Debian lays out games:
#
#   games/tamsi                          the launcher (the player's command)
#   lib/games/tamsi-voro/tamsi           the program
#   share/games/tamsi-voro/data.wad      the archive
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/man/man6/
#
# The program reads data.wad from its working directory, so the launcher
# changes into the data folder before it starts it; the launcher finds both
# folders relative to itself, so a scratch prefix (--prefix, DESTDIR) works
# as well as /usr.  `cmake --build build --target game` builds everything
# the game component installs, and nothing else.
#
# The scoreboard service is an optional component, left out of a plain
# `cmake --install`: `cmake --install build --component scoreboard` installs
# sbin/tamsi-scoreboard, its systemd unit (its own system user, its database
# under /var/lib/tamsi-scoreboard), the sysusers.d entry that creates that
# user, and the service's settings file under /etc/default.

set(TAMSI_APP_ID com.quillogames.TamsiVoro)
set(TAMSI_GAMES_DIR games)
set(TAMSI_PROGRAM_DIR lib/games/tamsi-voro)
set(TAMSI_DATA_DIR share/games/tamsi-voro)
set(TAMSI_DIST ${CMAKE_SOURCE_DIR}/dist)
set(TAMSI_DIST_OUT ${CMAKE_BINARY_DIR}/dist)

# --- The launcher -----------------------------------------------------------
file(RELATIVE_PATH TAMSI_PROGRAM_FROM_GAMES /${TAMSI_GAMES_DIR} /${TAMSI_PROGRAM_DIR}/tamsi)
file(RELATIVE_PATH TAMSI_DATA_FROM_GAMES /${TAMSI_GAMES_DIR} /${TAMSI_DATA_DIR})
configure_file(${TAMSI_DIST}/tamsi.in ${TAMSI_DIST_OUT}/tamsi @ONLY)

# --- Desktop entry, AppStream metainfo -------------------------------------
# The entry's command is the launcher's full installed path (/usr/games is
# not on every PATH: root's, for one), so the entry is written when it is
# installed, for the prefix it is installed under (--prefix may differ from
# the configured one).
configure_file(${TAMSI_DIST}/tamsi.metainfo.xml.in ${TAMSI_DIST_OUT}/${TAMSI_APP_ID}.metainfo.xml @ONLY)

# Installs TEMPLATE as DESTINATION/NAME (DESTINATION relative to the prefix),
# with @TAMSI_PREFIX@ and @TAMSI_SYSCONF_DIR@ filled in for the prefix used at
# install time; the other @VARIABLES@ are filled in now.  Settings go to /etc
# for the /usr prefix and to PREFIX/etc otherwise.
function(tamsi_install_configured template name destination component)
  set(TAMSI_PREFIX @TAMSI_PREFIX@)
  set(TAMSI_SYSCONF_DIR @TAMSI_SYSCONF_DIR@)
  configure_file(${template} ${TAMSI_DIST_OUT}/templates/${name} @ONLY)
  install(CODE "
    set(TAMSI_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(TAMSI_SYSCONF_DIR \"\${CMAKE_INSTALL_PREFIX}/etc\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(TAMSI_SYSCONF_DIR /etc)
    endif()
    configure_file(\"${TAMSI_DIST_OUT}/templates/${name}\" \"${TAMSI_DIST_OUT}/installed/${name}\" @ONLY)
    " COMPONENT ${component} ${ARGN})
  install(FILES ${TAMSI_DIST_OUT}/installed/${name} DESTINATION ${destination} COMPONENT ${component} ${ARGN})
endfunction()

# --- Icons: the window icon's drawing at the hicolor theme's sizes ----------
find_program(TAMSI_RSVG_CONVERT rsvg-convert REQUIRED)
set(TAMSI_ICON_SVG ${CMAKE_SOURCE_DIR}/data/gfx/icon.svg)
set(TAMSI_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(tamsi_dist_files "")
foreach(size ${TAMSI_ICON_SIZES})
  set(png ${TAMSI_DIST_OUT}/icons/${size}x${size}/${TAMSI_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAMSI_DIST_OUT}/icons/${size}x${size}
    COMMAND ${TAMSI_RSVG_CONVERT} -w ${size} -h ${size} ${TAMSI_ICON_SVG} -o ${png}
    DEPENDS ${TAMSI_ICON_SVG}
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND tamsi_dist_files ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${TAMSI_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${TAMSI_APP_ID}.svg COMPONENT game)

# --- Manual pages (compressed, as Debian keeps them) -------------------------
find_program(TAMSI_GZIP gzip REQUIRED)
foreach(page tamsi.6 tamsi-scoreboard.8)
  set(gz ${TAMSI_DIST_OUT}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAMSI_DIST_OUT}/man
    COMMAND sh -c "${TAMSI_GZIP} -9n < \"$1\" > \"$2\"" sh ${TAMSI_DIST}/${page} ${gz}
    DEPENDS ${TAMSI_DIST}/${page}
    COMMENT "Compressing the manual page ${page}" VERBATIM)
  list(APPEND tamsi_dist_files ${gz})
endforeach()

add_custom_target(dist_files ALL DEPENDS ${tamsi_dist_files})

# Everything the game component installs.
add_custom_target(game)
add_dependencies(game tamsi dist_files)
if(TARGET data_wad)
  add_dependencies(game data_wad)
endif()

# --- The game component -------------------------------------------------------
install(PROGRAMS ${TAMSI_DIST_OUT}/tamsi DESTINATION ${TAMSI_GAMES_DIR} COMPONENT game)
install(TARGETS tamsi RUNTIME DESTINATION ${TAMSI_PROGRAM_DIR} COMPONENT game)
if(KVX_BUILD_DATA)
  install(FILES ${CMAKE_BINARY_DIR}/data.wad DESTINATION ${TAMSI_DATA_DIR} COMPONENT game)
endif()
tamsi_install_configured(${TAMSI_DIST}/tamsi.desktop.in ${TAMSI_APP_ID}.desktop share/applications game)
install(FILES ${TAMSI_DIST_OUT}/${TAMSI_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)
install(FILES ${TAMSI_DIST_OUT}/man/tamsi.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${TAMSI_DIST}/copyright DESTINATION share/doc/tamsi-voro COMPONENT game)

# --- The scoreboard component (optional) ----------------------------------------
if(TARGET tamsi-scoreboard)
  install(TARGETS tamsi-scoreboard RUNTIME DESTINATION sbin COMPONENT scoreboard EXCLUDE_FROM_ALL)
  tamsi_install_configured(${TAMSI_DIST}/tamsi-scoreboard.service.in tamsi-scoreboard.service
    lib/systemd/system scoreboard EXCLUDE_FROM_ALL)
  install(FILES ${TAMSI_DIST}/tamsi-scoreboard.sysusers DESTINATION lib/sysusers.d
    RENAME tamsi-scoreboard.conf COMPONENT scoreboard EXCLUDE_FROM_ALL)
  # The settings file may hold the key: root alone reads it.  (file(INSTALL)
  # puts DESTDIR in front of the destination itself.)
  install(CODE "
    set(sysconf \"\${CMAKE_INSTALL_PREFIX}/etc\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(sysconf /etc)
    endif()
    file(INSTALL \"${TAMSI_DIST}/tamsi-scoreboard.default\" DESTINATION \"\${sysconf}/default\"
      RENAME tamsi-scoreboard PERMISSIONS OWNER_READ OWNER_WRITE)
    " COMPONENT scoreboard EXCLUDE_FROM_ALL)
  install(FILES ${TAMSI_DIST_OUT}/man/tamsi-scoreboard.8.gz DESTINATION share/man/man8
    COMPONENT scoreboard EXCLUDE_FROM_ALL)
  install(FILES ${TAMSI_DIST}/copyright DESTINATION share/doc/tamsi-voro-scoreboard
    COMPONENT scoreboard EXCLUDE_FROM_ALL)
endif()
