#!/usr/bin/env bash
# Starts the Windows build as a user would, under Wine on a virtual X
# display: unpacks the zip into an empty folder with a Russian name, starts
# mivo.exe for a Windows user with a Russian name, signs in as demo, opens
# the distribution window and exports its grid to Excel under the Russian
# name the program suggests, into the user's Documents. Screenshots of the
# login, main and distribution windows go to docs/screenshots/windows-*.png.
#
# The export runs twice: with a Russian locale (ANSI code page 1251, which
# holds the Cyrillic names) and with an English one (1252, which does not).
#
#   tools/windows/smoke.sh build-win64/MIVO-<version>-win64.zip
# Environment: SMOKE_DISPLAY (default :57).
set -euo pipefail
ZIP=$(realpath "${1:?usage: tools/windows/smoke.sh MIVO-<version>-win64.zip}")
cd "$(dirname "$0")/../.."
ROOT=$PWD
OUT=$ROOT/build-win64/smoke
SHOTS=$ROOT/docs/screenshots
DISPLAY_NAME=${SMOKE_DISPLAY:-:57}
WIN_USER=Иван

for tool in wine Xvfb openbox xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "smoke.sh: $tool is missing (./dev.sh windows --smoke installs it)" >&2; exit 1; }
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
for loc in ru_RU en_US; do
  if ! locale -a | grep -qi "^$loc.utf-\?8$"; then
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    $SUDO locale-gen >/dev/null
  fi
done

step() { printf '== %s (%s)\n' "$*" "$(date +%H:%M:%S)" >&2; }
fail() { echo "smoke.sh: FAILED: $*" >&2; shot "$OUT/failure.png"; exit 1; }
shot() { import -display "$DISPLAY_NAME" -window root "$1"; }

rm -rf "$OUT"
mkdir -p "$OUT/home" "$SHOTS"
APP=$OUT/Программа
step "Unpacking $(basename "$ZIP") into $APP"
unzip -q "$ZIP" -d "$APP"
APP=$(echo "$APP"/MIVO-*-win64)

export WINEPREFIX=$OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$OUT/home USER=$WIN_USER
export DISPLAY=$DISPLAY_NAME
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
Xvfb "$DISPLAY_NAME" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 2
openbox >/dev/null 2>&1 &
pids+=($!)

step "Creating the Wine prefix"
LANG=ru_RU.UTF-8 wineboot -i >/dev/null 2>&1
wineserver -w

# wait_window <title part> <seconds>: the X window id
wait_window() {
  local id="" i
  for ((i = 0; i < $2; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 1
  done
  return 1
}

# session <locale> <take screenshots: 1/0>
session() {
  local locale=$1 shots=$2 id
  step "Starting mivo.exe ($locale)"
  (cd "$APP" && LANG=$locale LC_ALL=$locale wine mivo.exe >"$OUT/mivo-$locale.log" 2>&1 &)
  id=$(wait_window "Учебное управление" 180) || fail "no login window ($locale)"
  sleep 3
  [ "$shots" = 1 ] && shot "$SHOTS/windows-login.png"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  # The user name field has the focus.
  xdotool type --delay 80 demo
  xdotool key Tab
  xdotool type --delay 80 demo2026
  xdotool key Return
  id=$(wait_window "Расчёт распределение нагрузки" 120) || fail "no main window after signing in ($locale)"
  sleep 5
  [ "$shots" = 1 ] && shot "$SHOTS/windows-main.png"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  # The first button of the left panel opens the distribution window.
  xdotool mousemove --window "$id" 100 90 click 1
  sleep 15
  [ "$shots" = 1 ] && shot "$SHOTS/windows-distribution.png"
  # Ctrl+E in the grid: the save dialog suggests "<window caption>.xlsx"
  # in Documents; Enter takes it, Enter closes the message.
  xdotool mousemove --window "$id" 700 500 click 1
  sleep 1
  xdotool key ctrl+e
  wait_window "Экспорт в Excel" 60 >/dev/null || fail "no save dialog ($locale)"
  sleep 3
  xdotool key Return
  sleep 5
  shot "$OUT/export-$locale.png"
  xdotool key Return
  sleep 2
  wineserver -k
  wineserver -w
}

check_export() { # check_export <locale>: the workbook is there under its Russian name and reads back
  local docs="$WINEPREFIX/drive_c/users/$WIN_USER/Documents" file
  file=$(find -L "$docs" "$HOME" -maxdepth 2 -name 'Расчет распределение нагрузки*.xlsx' 2>/dev/null | head -n1)
  [ -n "$file" ] || fail "no exported workbook in Documents ($1); see $OUT/export-$1.png"
  python3 - "$file" <<'EOF' || fail "the exported workbook does not read back ($1)"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    strings = z.read("xl/sharedStrings.xml").decode("utf-8")
assert "Расчет распределение нагрузки" in strings, strings[:200]
print("read back:", sys.argv[1])
EOF
  leftovers=$(find -L "$(dirname "$file")" "$WINEPREFIX/drive_c/users/$WIN_USER/Temp" -maxdepth 1 \
    \( -name 'mivo-export-*' -o -name '*.xlsx.*' \) 2>/dev/null || true)
  [ -z "$leftovers" ] || fail "files left behind ($1): $leftovers"
  rm -f "$file"
}

session ru_RU.UTF-8 1
check_export ru_RU.UTF-8
session en_US.UTF-8 0
check_export en_US.UTF-8
step "Smoke run passed: $SHOTS/windows-{login,main,distribution}.png"
