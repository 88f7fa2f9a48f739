#!/usr/bin/env bash
# Makes the Debian packages from build/ (run scripts/build.sh first) into
# build/packages/, and with --check checks them the way a player meets them:
#
#   scripts/package.sh            make the packages
#   scripts/package.sh --check    make them, then: validate the desktop entry,
#                                 the AppStream metainfo and the manual pages;
#                                 make sure the game depends on runtime
#                                 libraries only; install the game, start the
#                                 desktop entry's command from another folder
#                                 under a virtual X server and quit it from its
#                                 main menu; install the scoreboard service and
#                                 start it as its own user
#
# As root (CI) the packages are installed into the system with apt and
# removed again afterwards (unless they were installed before); otherwise
# they are unpacked into a scratch root, whose launcher works the same.
# SHOTS=DIR keeps screenshots of the game's first screens there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
esac

echo "==> Making the Debian packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
game_deb=$(ls "$build"/packages/tamsi-voro_*.deb)
board_deb=$(ls "$build"/packages/tamsi-voro-scoreboard_*.deb 2>/dev/null || true)
for deb in $game_deb $board_deb; do
  echo "  $deb"
done
[ "$check" = 1 ] || exit 0

work=$(mktemp -d)
installed=()
cleanup() {
  if [ ${#installed[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${installed[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# --- The files a desktop reads -------------------------------------------------
echo "==> Checking the desktop entry, the metainfo and the manual pages"
dpkg-deb -x "$game_deb" "$work/unpacked"
[ -n "$board_deb" ] && dpkg-deb -x "$board_deb" "$work/unpacked"
u=$work/unpacked/usr
desktop-file-validate "$u"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$u"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
for page in "$u"/share/man/man*/*.gz; do
  MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/man.err" || fail "man -l $page"
  [ -s "$work/man.err" ] && { cat "$work/man.err" >&2; fail "man -l $page: warnings"; }
  grep -q "^NAME" "$work/page.txt" || fail "man -l $page: no NAME section"
  echo "  man -l $(basename "$page"): $(wc -l <"$work/page.txt") lines"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$(ls "$u"/share/icons/hicolor/${size}x${size}/apps/*.png)
  identify -format '%wx%h' "$icon" | grep -qx "${size}x${size}" || fail "icon $icon is not ${size}x${size}"
done

# --- Dependencies: runtime libraries only -----------------------------------------
depends=$(dpkg-deb -f "$game_deb" Depends)
echo "  tamsi-voro depends on: $depends"
if echo "$depends" | tr ',|' '\n\n' | grep -E -e '-dev( |$)' -e '^ *(cmake|g\+\+|gcc|ninja-build)'; then
  fail "the game's package depends on build packages"
fi

# --- Install and start the game ---------------------------------------------------
desktop_exec=$(sed -n 's/^Exec=//p' "$u"/share/applications/*.desktop)
if [ "$(id -u)" -eq 0 ]; then
  echo "==> Installing $(basename "$game_deb") with apt"
  dpkg-query -W -f='${Status}' tamsi-voro 2>/dev/null | grep -q "install ok installed" || installed+=(tamsi-voro)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$game_deb" >/dev/null
  command=$desktop_exec
else
  echo "==> Not root: running the game from the unpacked package in $work/unpacked"
  command=$work/unpacked$desktop_exec
fi
[ -x "$command" ] || fail "the desktop entry's command $command is not there"

# Starts the command from an empty folder in a virtual X server of the game's
# own size (so that the full-screen game fills it), with an empty per-user
# folder; presses the main menu's Quit button until the game ends by itself.
echo "==> Starting '$command' under Xvfb from another folder"
mkdir -p "$work/elsewhere" "$work/home" "${SHOTS:-$work/shots}"
cat >"$work/session.sh" <<'EOF'
set -u
shots=$1 command=$2
(cd "$WORK/elsewhere" && exec "$command") >"$WORK/game.log" 2>&1 &
pid=$!
n=0
for _ in $(seq 120); do
  sleep 0.5
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; status=$?
    echo "the game ended with status $status after $n presses of Quit"
    [ "$status" -eq 0 ] && [ "$n" -gt 0 ] && exit 0
    cat "$WORK/game.log"; exit 1
  fi
  if xdotool search --onlyvisible --name "Tamsi Voro" >/dev/null 2>&1; then
    n=$((n + 1))
    [ "$n" -eq 4 ] && import -window root "$shots/installed-start.png"
    [ "$n" -eq 12 ] && import -window root "$shots/installed-menu.png"
    # The main menu's Quit button; a press held for a moment, as buttons read
    # the mouse button once per update.
    if [ "$n" -ge 12 ]; then
      xdotool mousemove 400 502 mousedown 1 sleep 0.2 mouseup 1
    fi
  fi
done
echo "the game did not quit from its main menu within 60 s"; cat "$WORK/game.log"
kill "$pid" 2>/dev/null; exit 1
EOF
WORK=$work HOME=$work/home XDG_DATA_HOME=$work/home/.local/share SDL_AUDIODRIVER=dummy KVX_NO_MESSAGE_BOX=1 \
  xvfb-run -a -s "-screen 0 800x600x24" bash "$work/session.sh" "${SHOTS:-$work/shots}" "$command" ||
  fail "the installed game did not reach its main menu"
[ -f "$work/home/.local/share/quillo-games/tamsi-voro/tamsi.cnf" ] || fail "no preferences written on quitting"

# --- The scoreboard service -----------------------------------------------------------
if [ -n "$board_deb" ] && [ "$(id -u)" -eq 0 ]; then
  echo "==> Installing $(basename "$board_deb") with apt"
  dpkg-query -W -f='${Status}' tamsi-voro-scoreboard 2>/dev/null | grep -q "install ok installed" ||
    installed+=(tamsi-voro-scoreboard)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$board_deb" >/dev/null
  getent passwd tamsi-scoreboard >/dev/null || fail "no system user tamsi-scoreboard"
  [ "$(stat -c %U /var/lib/tamsi-scoreboard)" = tamsi-scoreboard ] || fail "/var/lib/tamsi-scoreboard not its own"
  [ "$(stat -c %a /etc/default/tamsi-scoreboard)" = 600 ] || fail "/etc/default/tamsi-scoreboard readable by others"
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify /lib/systemd/system/tamsi-scoreboard.service 2>&1 |
      grep -v -e "^$" -e "Failed to .*bus" -e "Cannot add dependency" -e "not found" >&2 && fail "systemd-analyze verify"
  fi
  # The unit's command, as its user, for a moment: it must open its database.
  exec_line=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/tamsi-scoreboard.service | sed 's/\$TAMSI_SCOREBOARD_OPTIONS//')
  cd /var/lib/tamsi-scoreboard
  # shellcheck disable=SC2086  # the unit's command line, split as systemd does
  setpriv --reuid=tamsi-scoreboard --regid=tamsi-scoreboard --init-groups $exec_line --port 0 >"$work/board.log" 2>&1 &
  board=$!
  cd "$root"
  for _ in $(seq 50); do grep -q listening "$work/board.log" && break; sleep 0.1; done
  kill "$board" 2>/dev/null || true
  wait "$board" 2>/dev/null || true
  grep -q listening "$work/board.log" || { cat "$work/board.log"; fail "the service did not start as its user"; }
  [ -f /var/lib/tamsi-scoreboard/board.db ] || fail "no database in /var/lib/tamsi-scoreboard"
  echo "  $(head -1 "$work/board.log")"
fi
echo "==> The packages install and start"
