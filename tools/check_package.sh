#!/usr/bin/env bash
# Checks the Debian package as it would be installed, without installing it:
#
#   tools/check_package.sh build-package/mivo_<version>_<arch>.deb
#
# Unpacks it into a throw-away root (dpkg -x) and checks that
#  - it holds the program, the computer-wide settings (a conffile), the
#    desktop entry (desktop-file-validate when installed), the icons and the
#    notes;
#  - every shared library of the program and of what Qt and ODBC load at run
#    time (the SQLite and ODBC drivers of Qt, the xcb platform, FreeTDS, the
#    Russian Qt translation) resolves, and comes from a package that its
#    Depends bring on a clean system (the dependency closure from apt-cache);
#  - the unpacked program, started offscreen with a fresh home folder, finds
#    the unpacked /etc/mivo/QOR, creates the demo database in the user's data
#    folder and shows its login window (mivo --smoke), and does not create it
#    again on the next start; mivo --write-settings then writes that root's
#    /etc/mivo/QOR.
# Prints every check; exits 1 at the end when any failed.
set -uo pipefail

deb=${1:?usage: $0 PACKAGE.deb}
[ -f "$deb" ] || { echo "no such package: $deb" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0

pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

dpkg -x "$deb" "$root" || { echo "dpkg -x failed" >&2; exit 2; }
echo "Unpacked $(basename "$deb") into a throw-away root."

# --- contents -----------------------------------------------------------------
for f in usr/bin/mivo etc/mivo/QOR usr/share/applications/mivo.desktop \
         usr/share/icons/hicolor/scalable/apps/mivo.svg \
         usr/share/doc/mivo/README usr/share/doc/mivo/copyright usr/share/doc/mivo/sqlserver.md; do
  check "contains /$f" test -s "$root/$f"
done
for n in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${n}x${n}/apps/mivo.png
  check "icon ${n}x${n} is a ${n}x${n} PNG" \
    bash -c '[ "$(file -b "$1" | grep -o "[0-9]* x [0-9]*")" = "$2 x $2" ]' _ "$png" "$n"
done
check "the settings file is 84 bytes" test "$(stat -c %s "$root/etc/mivo/QOR")" -eq 84
check "/etc/mivo/QOR is a conffile" bash -c 'dpkg-deb -I "$1" conffiles | grep -qx /etc/mivo/QOR' _ "$deb"
check "the file name carries the version" \
  test "$(basename "$deb")" = "mivo_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb"

desktop=$root/usr/share/applications/mivo.desktop
check "desktop entry: Russian name" grep -qx 'Name=Распределение нагрузки кафедры' "$desktop"
check "desktop entry: categories" grep -qx 'Categories=Office;Education;' "$desktop"
check "desktop entry: icon of the theme" grep -qx 'Icon=mivo' "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate" desktop-file-validate "$desktop"
else
  echo "skip  desktop-file-validate is not installed (desktop-file-utils)"
fi

# --- libraries ----------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libqt6sql6-sqlite libqt6sql6-odbc tdsodbc qt6-translations-l10n libqt6widgets6; do
  check "Depends names $p" bash -c 'tr "," "\n" <<<"$1" | grep -q "^ *$2\( \|$\)"' _ "$depends" "$p"
done

# What a clean system gets with the package: its Depends and theirs.
top=$(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//; s/ //g' | grep -v '^$')
# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $top 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u)

qtdir=$(dirname "$(dpkg -L libqt6core6 2>/dev/null | grep -m1 '/libQt6Core\.so\.6$')")
loaded=("$root/usr/bin/mivo")
for f in "$qtdir/qt6/plugins/sqldrivers/libqsqlite.so" "$qtdir/qt6/plugins/sqldrivers/libqsqlodbc.so" \
         "$qtdir/qt6/plugins/platforms/libqxcb.so" "$qtdir/odbc/libtdsodbc.so"; do
  if [ -e "$f" ]; then loaded+=("$f"); else fail "run-time library $f is not on this machine"; fi
done

# The libraries each of them needs (itself too, for what Qt and ODBC load),
# and the packages that hold them: one dpkg -S for all, by each path with and
# without /usr (merged /usr).
declare -A needs owner_of
for f in "${loaded[@]}"; do
  list=$( { [ "$f" != "$root/usr/bin/mivo" ] && echo "$f"; ldd "$f" | awk '/=> \//{ print $3 } /^\t\//{ print $1 }'; } \
          | while read -r lib; do readlink -f "$lib"; done | sort -u)
  needs[$f]=$list
done
paths=$(printf '%s\n' "${needs[@]}" | grep -v '^$' | sort -u)
while IFS= read -r line; do
  owner_of[${line#*: }]=$(sed 's/[:,].*//' <<<"$line")
done < <(sed 's|^/usr/|/|; p; s|^/|/usr/|' <<<"$paths" | sort -u | xargs dpkg -S 2>/dev/null)
owner() { # the package that holds a file
  local f=$1
  echo "${owner_of[$f]:-${owner_of[${f#/usr}]:-${owner_of[/usr$f]:-}}}"
}

for f in "${loaded[@]}"; do
  name=${f#"$root"}
  missing=$(ldd "$f" | grep 'not found')
  check "ldd $name: every library resolves" test -z "$missing"
  [ -n "$missing" ] && echo "$missing"
  uncovered=()
  while read -r lib; do
    [ -z "$lib" ] && continue
    pkg=$(owner "$lib")
    grep -qx "$pkg" <<<"$closure" || uncovered+=("$lib (${pkg:-no package})")
  done <<<"${needs[$f]}"
  check "$name: every library comes with the Depends" test ${#uncovered[@]} -eq 0
  [ ${#uncovered[@]} -gt 0 ] && printf '      %s\n' "${uncovered[@]}"
done
ru=$(dpkg -L qt6-translations-l10n 2>/dev/null | grep -m1 '/qtbase_ru\.qm$')
check "qtbase_ru.qm comes with the Depends" test -n "$ru" -a -n "$(grep -x qt6-translations-l10n <<<"$closure")"

# --- the unpacked program, started --------------------------------------------
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
run_mivo() {
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen timeout 120 "$root/usr/bin/mivo" "$@"
}
out=$(run_mivo --smoke 2>&1); code=$?
echo "$out" | sed 's/^/      /'
check "first start: exit code 0 (got $code)" test "$code" -eq 0
check "first start: the login window showed" grep -q '^Окно входа показано' <<<"$out"
demo=$home/.local/share/mivo/Data/demo.sqlite
check "first start: demo database in the user's data folder" \
  bash -c '[ "$(head -c 15 "$1" 2>/dev/null)" = "SQLite format 3" ]' _ "$demo"
check "the computer-wide settings were used (no user settings written)" test ! -e "$home/.config/mivo/QOR"
check "nothing written beside the program" test ! -e "$root/usr/bin/Data"
before=$(stat -c %Y.%s "$demo" 2>/dev/null)
out=$(run_mivo --smoke 2>&1); code=$?
check "second start: exit code 0 (got $code)" test "$code" -eq 0
check "second start: the demo database is kept" test "$(stat -c %Y.%s "$demo" 2>/dev/null)" = "$before"
check "second start: nothing created" bash -c '! grep -q "Создана" <<<"$1"' _ "$out"

# The administrator's command writes the computer-wide file of this root.
cp "$root/etc/mivo/QOR" "$work/QOR.demo"
out=$(run_mivo --write-settings "dbserver\SQL2019" QOR qor_login secret 2>&1); code=$?
echo "$out" | sed 's/^/      /'
check "--write-settings: exit code 0 (got $code)" test "$code" -eq 0
check "--write-settings: /etc/mivo/QOR rewritten" bash -c '! cmp -s "$1" "$2"' _ "$work/QOR.demo" "$root/etc/mivo/QOR"
check "--write-settings: said which file" grep -qF "$root/etc/mivo/QOR" <<<"$out"
check "--write-settings: no user settings written" test ! -e "$home/.config/mivo/QOR"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed."
  exit 1
fi
echo "Every check passed."
