#!/usr/bin/env bash
# Set-up, build, run and test of MIVO on Debian 12.
#
#   ./dev.sh run [--trace-sql FILE]   install what is missing, build, create the
#                                     demo database beside the program, start it
#   ./dev.sh test                     install what is missing, build, run every test
#   ./dev.sh build                    install what is missing and build only
#   ./dev.sh bench [--quick]          install what is missing, build Release, make the
#                                     benchmark's databases (build-bench/bin/Data: scale 1,
#                                     and the demo and scale 2 for the walk on three sizes)
#                                     if missing, run the benchmark, write bench/results/
#   ./dev.sh fuzz [SECONDS]           install clang, build the libFuzzer target of the
#                                     T-SQL adaptation in build-fuzz, run it (60 s)
#   ./dev.sh package [--check]        install what is missing, build Release in build-package,
#                                     make build-package/mivo_<version>_<arch>.deb with CPack;
#                                     --check: unpack it and start it (tools/check_package.sh)
#   ./dev.sh windows [--smoke]        cross-build for Windows x64 (mingw-w64; Qt, SQLite and
#                                     libxlsxwriter from Debian's sources, built once and kept
#                                     in ~/.cache/mivo-win): build-win64/MIVO-<version>-win64.zip;
#                                     --smoke starts it under Wine and takes screenshots
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake g++ make qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc unixodbc-dev tdsodbc
          libsqlite3-dev qt6-translations-l10n libxlsxwriter-dev)

# For the tests: openpyxl reads the exported workbooks back.
TEST_PACKAGES=(python3 python3-openpyxl)

# For the benchmark: an X server of its own and the tools that watch it.
BENCH_PACKAGES=(xvfb x11-utils)

# For the fuzzer: clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# For the Debian package: dpkg-shlibdeps and file for CPack's Depends, and
# desktop-file-validate for its check.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils)
# For the Windows build: the mingw-w64 toolchain (posix threads), zlib for
# Windows, the tools that build Debian's sources; for its smoke run Wine and
# an X server of its own.
WINDOWS_PACKAGES=(ninja-build dpkg-dev tcl zip unzip g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  mingw-w64-x86-64-dev libz-mingw-w64-dev)
WINDOWS_SMOKE_PACKAGES=(wine wine64 fonts-wine xvfb openbox xdotool imagemagick locales)

install_missing() { # install_missing [extra packages...]
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" \
    || { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; }
}

build() { # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)" ${TARGETS:+--target $TARGETS}
}

case "${1:-}" in
  run)
    shift
    install_missing
    TARGETS=mivo build build
    build/bin/mivo --create-demo
    exec build/bin/mivo "$@"
    ;;
  test)
    install_missing "${TEST_PACKAGES[@]}"
    build build-test -DMIVO_WERROR=ON
    cd build-test
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
    ;;
  build)
    install_missing
    build build
    ;;
  bench)
    shift
    install_missing "${BENCH_PACKAGES[@]}"
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench -j"$(nproc)" --target mivo mivo_bench
    # Qt wants a private runtime folder; the benchmark runs without a session.
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$PWD/build-bench/runtime}"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    exec build-bench/bin/mivo_bench --db build-bench/bin/Data/bench.sqlite --out bench/results \
      --program build-bench/bin/mivo "$@"
    ;;
  fuzz)
    seconds=${2:-60}
    install_missing "${FUZZ_PACKAGES[@]}"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMIVO_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$(nproc)" --target fuzz_tsql_rewriter
    # New inputs go to build-fuzz/corpus; the program's statements are the seeds.
    mkdir -p build-fuzz/corpus build-fuzz/findings
    exec build-fuzz/bin/fuzz_tsql_rewriter -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -dict=tests/fuzz/tsql.dict -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus tests/fuzz/corpus
    ;;
  package)
    install_missing "${PACKAGE_PACKAGES[@]}"
    cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build build-package -j"$(nproc)" --target mivo mivo_demo_settings
    rm -f build-package/mivo_*.deb
    (cd build-package && cpack -G DEB)
    deb=$(ls build-package/mivo_*.deb)
    echo "Package: $deb"
    if [ "${2:-}" = "--check" ]; then
      exec tools/check_package.sh "$deb"
    fi
    ;;
  windows)
    shift
    smoke=()
    [[ " $* " == *" --smoke "* ]] && smoke=("${WINDOWS_SMOKE_PACKAGES[@]}")
    install_missing "${WINDOWS_PACKAGES[@]}" "${smoke[@]}"
    exec tools/windows/build.sh "$@"
    ;;
  *)
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
