#!/usr/bin/env bash
# Kelvo's two set-up commands:
#   ./kelvo.sh run    install what is missing, build, start the program
#   ./kelvo.sh test   install what is missing, build with ASan+UBSan, run every test through CTest
#                     (among them a 30-second run of every fuzz target of fuzz/, built with clang)
# Further verbs for developers: bench (build in Release and run every benchmark program).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

# --no-install-recommends: every package the build needs is named, also those that another
# package only recommends (libqt6opengl6-dev, which Qt Charts' CMake files require).
packages=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
    libgl-dev libsqlite3-dev libpq-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 libbenchmark-dev
    qt6-translations-l10n
)
test_packages=(postgresql sqlite3 clang libclang-rt-14-dev libsqliteodbc poppler-utils)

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

# A private PostgreSQL cluster for the database tests and benchmarks: a temporary folder, a free
# local port, run by the unprivileged "postgres" user when we are root (the server refuses root).
# Tests find it through KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB; the trap
# stops it and removes the folder. When it cannot start, the tests that need it fail under CI
# and are skipped elsewhere.
pg_dir=""
start_test_postgres() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
    if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
        echo "PostgreSQL not found: its tests cannot run" >&2
        return 0
    fi
    local as=()
    if [ "$(id -u)" -eq 0 ]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "No \"postgres\" user to run the PostgreSQL test cluster" >&2
            return 0
        fi
        as=(runuser -u postgres --)
    fi
    pg_dir=$(mktemp -d /tmp/kelvo-pg.XXXXXX)
    trap stop_test_postgres EXIT
    [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_dir"
    if ! "${as[@]}" "$bin/initdb" -D "$pg_dir/data" -U kelvo -A trust -E UTF8 --no-locale \
        >"$pg_dir/initdb.log" 2>&1; then
        echo "PostgreSQL test cluster: initdb failed (see $pg_dir/initdb.log)" >&2
        return 0
    fi
    local port
    for port in $(shuf -i 20000-60000 -n 20); do
        (: </dev/tcp/127.0.0.1/"$port") 2>/dev/null && continue # taken
        if "${as[@]}" "$bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 \
            -o "-p $port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off" start \
            >/dev/null 2>&1; then
            if ! "$bin/createdb" -h 127.0.0.1 -p "$port" -U kelvo kelvo_test; then
                echo "PostgreSQL test cluster: createdb failed" >&2
                return 0
            fi
            export KELVO_PG_HOST=127.0.0.1 KELVO_PG_PORT=$port KELVO_PG_USER=kelvo \
                KELVO_PG_DB=kelvo_test
            return 0
        fi
    done
    echo "PostgreSQL test cluster did not start (see $pg_dir/server.log)" >&2
}
stop_test_postgres() {
    [ -n "$pg_dir" ] || return 0
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
    if [ -f "$pg_dir/data/postmaster.pid" ]; then
        if [ "$(id -u)" -eq 0 ]; then
            runuser -u postgres -- "$bin/pg_ctl" -D "$pg_dir/data" -m fast stop >/dev/null 2>&1
        else
            "$bin/pg_ctl" -D "$pg_dir/data" -m fast stop >/dev/null 2>&1
        fi
    fi
    rm -rf "$pg_dir"
}

# Runs a program with folders of its own under <program>.run/, as CTest runs every test
# (kelvo_test_folders in cmake/KelvoTest.cmake): its port lock files, program folder, HOME and
# per-user folders stay in the build folder.
run_in_own_folders() { # <program> [args...]
    local root
    root=$(realpath "$1").run
    mkdir -p "$root/runtime" "$root/home" "$root/user/.config" "$root/user/.local/share" \
        "$root/user/.local/state" "$root/user/.cache"
    mkdir -p -m 0700 "$root/xdg-runtime"
    KELVO_RUNTIME_DIR=$root/runtime KELVO_HOME=$root/home HOME=$root/user \
        XDG_CONFIG_HOME=$root/user/.config XDG_DATA_HOME=$root/user/.local/share \
        XDG_STATE_HOME=$root/user/.local/state XDG_CACHE_HOME=$root/user/.cache \
        XDG_RUNTIME_DIR=$root/xdg-runtime "$@"
}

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
    start_test_postgres
    cd build/test
    # CTest's summary is the last thing printed.
    ctest --output-on-failure -j "$jobs"
    ;;
bench)
    install_missing "${packages[@]}"
    install_missing postgresql sqlite3
    configure_build build/bench -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=ON -DKELVO_BENCH=ON
    start_test_postgres
    # Every benchmark program of the build, as CMake lists them, and nothing else. All of them
    # run; the status is non-zero when any failed.
    mapfile -t benches <build/bench/bench/benchmarks.txt
    if [ ${#benches[@]} -eq 0 ]; then
        echo "No benchmark programs in build/bench/bench/benchmarks.txt" >&2
        exit 1
    fi
    status=0
    for b in "${benches[@]}"; do
        rc=0
        QT_QPA_PLATFORM=offscreen run_in_own_folders "$b" || rc=$?
        if [ "$rc" -ne 0 ]; then
            echo "${b##*/} failed (exit $rc)" >&2
            status=1
        fi
    done
    exit "$status"
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
