#!/usr/bin/env bash
# Cross-builds the program for Windows x64 against the libraries in PREFIX
# (made by tools/windows/build.sh) and gathers
# build-win64/MIVO-<version>-win64.zip: the program, the DLLs and Qt plugins
# it loads, the Russian Qt translation, a qt.conf, the Data folder with the
# demonstration database and its settings file, and README-ru.txt.
#
#   tools/windows/package.sh PREFIX [--smoke]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
HERE=$ROOT/tools/windows
PREFIX=${1:?usage: tools/windows/package.sh PREFIX [--smoke]}
smoke=${2:-}
JOBS=${JOBS:-$(nproc)}
TRIPLE=x86_64-w64-mingw32
BUILD=$ROOT/build-win64

step() { printf '\n== %s (%s)\n' "$*" "$(date +%H:%M:%S)" >&2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

start=$SECONDS
step "Building the program for Windows in $BUILD"
# Debian's rcc compresses with zstd, which this Qt cannot read back.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" -DMIVO_WIN_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_AUTORCC_OPTIONS=--no-zstd "${launcher[@]}" >/dev/null
# Only the program: the tests do not run on Windows.
cmake --build "$BUILD" -j"$JOBS" --target mivo mivo-console
echo "program: $((SECONDS - start)) s" >&2

# The demonstration database is made by the same program built for this
# machine: the SQLite file and the settings file do not depend on the system.
step "Making the demonstration database"
HOST=$BUILD/host
cmake -S . -B "$HOST" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$HOST" -j"$JOBS" --target mivo
rm -rf "$HOST/bin/Data"
"$HOST/bin/mivo" --create-demo

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
NAME=MIVO-$VERSION-win64
STAGE=$BUILD/$NAME
step "Gathering $NAME.zip"
rm -rf "$STAGE" "$BUILD/$NAME.zip"
mkdir -p "$STAGE"/{platforms,sqldrivers,styles,translations,Data}
cp "$BUILD/bin/mivo.exe" "$BUILD/bin/mivo-console.exe" "$STAGE/"
for m in Core Gui Widgets Sql Network; do cp "$PREFIX/bin/Qt6$m.dll" "$STAGE/"; done
cp "$PREFIX/bin/sqlite3.dll" "$PREFIX/bin/libxlsxwriter.dll" "$STAGE/"
cp "$PREFIX/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$PREFIX/plugins/sqldrivers/qsqlite.dll" "$PREFIX/plugins/sqldrivers/qsqlodbc.dll" "$STAGE/sqldrivers/"
cp "$PREFIX/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
cp /usr/share/qt6/translations/qtbase_ru.qm "$STAGE/translations/"
# The compiler's and the C runtime's DLLs, and zlib (libxlsxwriter's).
gcc_dir=$(dirname "$($TRIPLE-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$gcc_dir/$dll" "$STAGE/"; done
cp "/usr/$TRIPLE/lib/libwinpthread-1.dll" "/usr/$TRIPLE/lib/zlib1.dll" "$STAGE/"
cp "$HOST/bin/Data/demo.sqlite" "$HOST/bin/Data/QOR" "$STAGE/Data/"
printf '[Paths]\r\nPrefix = .\r\n' > "$STAGE/qt.conf"
# Windows' Notepad reads UTF-8 with a BOM and CRLF line ends everywhere.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$HERE/README-ru.txt"; } > "$STAGE/README-ru.txt"

find "$STAGE" -name '*.exe' -o -name '*.dll' | xargs $TRIPLE-strip --strip-unneeded

# Every DLL a module imports is either here or one of Windows' own.
missing=0
while IFS= read -r module; do
  while IFS= read -r dll; do
    [ -f "$STAGE/$dll" ] && continue
    case "${dll,,}" in
      kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|ws2_32.dll|\
      msvcrt.dll|comdlg32.dll|imm32.dll|winmm.dll|version.dll|netapi32.dll|userenv.dll|uxtheme.dll|\
      dwmapi.dll|shlwapi.dll|odbc32.dll|iphlpapi.dll|dnsapi.dll|mpr.dll|secur32.dll|crypt32.dll|\
      d3d9.dll|d3d11.dll|dxgi.dll|d2d1.dll|dwrite.dll|wtsapi32.dll|setupapi.dll|winspool.drv|\
      authz.dll|ncrypt.dll|bcrypt.dll|api-ms-win-*) ;;
      *) echo "package.sh: $module needs $dll, which is not in the package" >&2; missing=1 ;;
    esac
  done < <($TRIPLE-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')
done < <(cd "$STAGE" && find . -name '*.exe' -o -name '*.dll' | sed 's|^\./||')
[ "$missing" = 0 ] || exit 1

(cd "$BUILD" && zip -q -r -9 "$NAME.zip" "$NAME")
ls -l "$BUILD/$NAME.zip"
echo "zip: $BUILD/$NAME.zip ($(du -k "$BUILD/$NAME.zip" | cut -f1) KB), $((SECONDS - start)) s"

if [ "$smoke" = --smoke ]; then
  exec "$HERE/smoke.sh" "$BUILD/$NAME.zip"
fi
