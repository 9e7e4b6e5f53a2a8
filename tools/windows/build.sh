#!/usr/bin/env bash
# The Windows x64 build of MIVO, cross-compiled on Debian 12 with mingw-w64.
#
#   tools/windows/build.sh [--libraries] [--smoke]
#
# Fetches Debian's sources of Qt 6 (qtbase), SQLite
# and libxlsxwriter, cross-builds them once into
# ${XDG_CACHE_HOME:-~/.cache}/mivo-win/<versions>/prefix, then cross-builds
# the program in build-win64/ and gathers build-win64/MIVO-<version>-win64.zip.
#   --libraries  stop once the libraries are built and cached
#   --smoke      afterwards start the program from the zip under Wine
#                (tools/windows/smoke.sh)
# Environment: JOBS (parallel jobs, default: the number of cores),
# QT_OPT (the optimisation of the Qt build, default -O1).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
HERE=$ROOT/tools/windows

only_libraries=0
smoke=0
for arg in "$@"; do
  case "$arg" in
    --libraries) only_libraries=1 ;;
    --smoke) smoke=1 ;;
    *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done

JOBS=${JOBS:-$(nproc)}
QT_OPT=${QT_OPT:--O1}
TRIPLE=x86_64-w64-mingw32
# Raise when the way the libraries are built changes: a new cache folder.
RECIPE=1

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n== %s (%s)\n' "$*" "$(date +%H:%M:%S)" >&2; }
die() { echo "build.sh: $*" >&2; exit 1; }

# What it needs is installed by ./dev.sh windows (WINDOWS_PACKAGES there).
for tool in cmake ninja tclsh zip dpkg-source $TRIPLE-g++-posix /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null || die "$tool is missing: ./dev.sh windows installs what the build needs"
done
[ -f /usr/$TRIPLE/lib/libz.dll.a ] || die "zlib for Windows is missing: ./dev.sh windows installs it"

# apt-get source needs deb-src lines: a deb-src copy of every stanza of
# Debian's deb822 list, unless some source line is already there.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local list=/etc/apt/sources.list.d/debian.sources
  [ -f "$list" ] || die "no deb-src lines and no $list to copy them from; add deb-src lines by hand"
  step "Adding deb-src lines (/etc/apt/sources.list.d/mivo-deb-src.sources)"
  sed 's/^Types:.*/Types: deb-src/' "$list" | $SUDO tee /etc/apt/sources.list.d/mivo-deb-src.sources >/dev/null
  $SUDO apt-get update -q
}

# The source version of an installed binary package: the sources fetched
# are the ones of the host Qt (its moc/rcc must match) and of the Linux
# build's libraries.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

QT_VERSION=$(source_version qt6-base-dev)
SQLITE_VERSION=$(source_version libsqlite3-dev)
XLSX_VERSION=$(source_version libxlsxwriter-dev)
GCC_VERSION=$($TRIPLE-gcc-posix -dumpfullversion)
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mivo-win
KEY="qt${QT_VERSION}_sqlite${SQLITE_VERSION}_xlsxwriter${XLSX_VERSION}_gcc${GCC_VERSION}${QT_OPT}_r${RECIPE}"
KEY=${KEY//[^A-Za-z0-9._+-]/_}
WORK=$CACHE/$KEY
PREFIX=$WORK/prefix
SOURCES=$CACHE/sources
mkdir -p "$WORK" "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include"
echo "Libraries: $PREFIX"

TIMES=$WORK/times.txt
timed() { # timed <name> <function>: run, note the wall time
  local start=$SECONDS
  "$2"
  echo "$1: $((SECONDS - start)) s ($(date -I))" >> "$TIMES"
}

fetch_source() { # fetch_source <source package> <version> -> echo the folder
  local pkg=$1 version=$2 upstream=${2#*:}
  upstream=${upstream%-*}
  upstream=${upstream%+dfsg*}
  local dir
  dir=$(find "$SOURCES" -maxdepth 1 -type d -name "$pkg-${upstream}*" 2>/dev/null | head -n1)
  if [ -z "$dir" ]; then
    ensure_deb_src
    mkdir -p "$SOURCES"
    (cd "$SOURCES" && apt-get source -q "$pkg=$version" >&2) \
      || die "apt-get source $pkg=$version failed (is the version still in the archive?)"
    dir=$(find "$SOURCES" -maxdepth 1 -type d -name "$pkg-${upstream}*" | head -n1)
  fi
  [ -n "$dir" ] || die "no source folder for $pkg $version in $SOURCES"
  echo "$dir"
}

# ---- SQLite: sqlite3.dll from Debian's sqlite3 source -------------------
build_sqlite() {
  local src build
  src=$(fetch_source sqlite3 "$SQLITE_VERSION")
  build=$WORK/build-sqlite
  rm -rf "$build" && mkdir -p "$build"
  # The amalgamation (sqlite3.c) is made on the build machine (tclsh),
  # then compiled for Windows with the options Debian uses that matter to
  # Qt's driver.
  (cd "$build" && "$src/configure" -q >/dev/null && make -s sqlite3.c >/dev/null)
  $TRIPLE-gcc-posix -O2 -shared -o "$PREFIX/bin/sqlite3.dll" "$build/sqlite3.c" \
    -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY=1 -DSQLITE_ENABLE_DBSTAT_VTAB=1 \
    -DSQLITE_ENABLE_FTS3=1 -DSQLITE_ENABLE_FTS3_PARENTHESIS=1 -DSQLITE_ENABLE_FTS5=1 \
    -DSQLITE_ENABLE_JSON1=1 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SECURE_DELETE=1 -DSQLITE_THREADSAFE=1 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_MATH_FUNCTIONS=1 \
    "-DSQLITE_API=__declspec(dllexport)" \
    -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a"
  cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$PREFIX/include/"
  rm -rf "$build"
}

# ---- libxlsxwriter ------------------------------------------------------
build_xlsxwriter() {
  local src build
  src=$(fetch_source libxlsxwriter "$XLSX_VERSION")
  build=$WORK/build-xlsxwriter
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=ON \
    -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build" >/dev/null
  rm -rf "$build"
}

# ---- Qt (qtbase) --------------------------------------------------------
# Only what the program uses: Core, Gui, Widgets, Network, Sql (SQLite and
# ODBC), Test (the tests' CMake package, not built), the Windows platform
# plugin and the windowsvista style. Widgets and modules the program does
# not use are left out to save build time. Two cuts break the build and are
# kept on: direct2d (the Windows plugin's DirectWrite font database) and ssl
# (the schannel backend is built anyway).
QT_FEATURE_CUTS=(
  concurrent xml printsupport vulkan dbus sql-psql sql-mysql sql-oci sql-ibase sql-db2
  calendarwidget dial lcdnumber fontcombobox colordialog fontdialog wizard keysequenceedit
  undocommand undostack undogroup undoview
  textodfwriter textmarkdownreader textmarkdownwriter pdf
  dtls sctp networkdiskcache
)
build_qt() {
  local src build cuts=()
  src=$(fetch_source qt6-base "$QT_VERSION")
  build=$WORK/build-qt
  mkdir -p "$build"
  for f in "${QT_FEATURE_CUTS[@]}"; do cuts+=("-no-feature-$f"); done
  # Qt's own optimisation flags would replace the chosen ones.
  (cd "$build" && "$src/configure" -prefix "$PREFIX" -release -shared \
      -nomake tests -nomake examples -no-opengl -no-dbus -no-icu -no-openssl -no-freetype -no-fontconfig \
      -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-harfbuzz -qt-doubleconversion \
      -sql-sqlite -system-sqlite -sql-odbc "${cuts[@]}" \
      -qt-host-path /usr \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" -DMIVO_WIN_PREFIX="$PREFIX" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON \
      -DCMAKE_C_FLAGS_RELEASE="$QT_OPT" -DCMAKE_CXX_FLAGS_RELEASE="$QT_OPT" \
      -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a")
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build" >/dev/null
  rm -rf "$build"
}

stage() { # stage <name> <function>: once per cache folder
  local stamp=$WORK/$1.done
  [ -f "$stamp" ] && return 0
  step "Building $1 for Windows"
  timed "$1" "$2"
  touch "$stamp"
}

stage sqlite build_sqlite
stage xlsxwriter build_xlsxwriter
stage qt build_qt
# The sources are not needed once everything is built.
rm -rf "$SOURCES"
[ "$only_libraries" = 1 ] && exit 0

# ---- the program ----------------------------------------------------------
args=()
[ "$smoke" = 1 ] && args+=(--smoke)
exec "$HERE/package.sh" "$PREFIX" "${args[@]}"
