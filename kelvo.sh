#!/usr/bin/env bash
# Kelvo's two set-up commands:
#   ./kelvo.sh run    install what is missing, build, start the program
#   ./kelvo.sh test   install what is missing, build with ASan+UBSan, run every test through CTest
# Further verbs for developers: bench (build and run the benchmarks).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

packages=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    fonts-dejavu-core libbenchmark-dev
)
test_packages=(postgresql sqlite3 clang libclang-rt-14-dev)

install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
    fi
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_build() { # <build dir> <cmake args...>
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
run)
    install_missing "${packages[@]}"
    configure_build build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=OFF
    shift
    exec build/run/app/kelvo "$@"
    ;;
test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    configure_build build/test -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON
    export QT_QPA_PLATFORM=offscreen
    export QTEST_DISABLE_STACK_DUMP=1
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    cd build/test
    # CTest's summary is the last thing printed.
    ctest --output-on-failure -j "$jobs"
    ;;
bench)
    install_missing "${packages[@]}"
    configure_build build/bench -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=ON -DKELVO_BENCH=ON
    for b in build/bench/bench/bench_*; do
        [ -x "$b" ] && "$b"
    done
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
