#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/.
#
#   fuzz/run_fuzz.sh build <build dir>
#       Configures <build dir> with clang and -DKELVO_FUZZ=ON and builds the fuzz targets only.
#   fuzz/run_fuzz.sh run <build dir> <target> <seconds> [libFuzzer options...]
#       Runs fuzz_<target> for <seconds> on its seed corpus (fuzz/corpus/<target>) and the inputs
#       that once failed (fuzz/regressions/<target>). New inputs go to <build dir>/work/<target>,
#       never into the repository. Fails on a crash, a leak, a sanitizer report, a time-out
#       (one input running longer than 10 s) or more than 2 GB of memory; the failing input is
#       then left in <build dir>/artifacts/<target>/.
#   fuzz/run_fuzz.sh targets
#       Lists the targets.
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

targets() {
    local f
    for f in "$src"/fuzz/fuzz_*.cpp; do
        f=${f##*/fuzz_}
        echo "${f%.cpp}"
    done
}

find_clang() { # <name> <versioned name>
    command -v "$1" 2>/dev/null || command -v "$2" 2>/dev/null || true
}

case "${1:-}" in
build)
    dir=${2:?build dir}
    cc=$(find_clang clang clang-14)
    cxx=$(find_clang clang++ clang++-14)
    if [ -z "$cc" ] || [ -z "$cxx" ]; then
        echo "clang not found: install clang and libclang-rt-14-dev" >&2
        exit 1
    fi
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        CC=$cc CXX=$cxx cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF >"$dir.configure.log" 2>&1 \
            || { cat "$dir.configure.log" >&2; exit 1; }
    fi
    cmake --build "$dir" --target kelvo_fuzz -j "${KELVO_FUZZ_BUILD_JOBS:-$(nproc)}"
    ;;
run)
    dir=${2:?build dir}
    target=${3:?target}
    seconds=${4:?seconds}
    shift 4
    exe=$dir/fuzz/fuzz_$target
    if [ ! -x "$exe" ]; then
        echo "$exe is missing: run \"$0 build $dir\" first" >&2
        exit 1
    fi
    dir=$(cd "$dir" && pwd)
    exe=$dir/fuzz/fuzz_$target
    work=$dir/work/$target
    artifacts=$dir/artifacts/$target
    # libFuzzer writes the logs of -jobs as fuzz-<n>.log into the current folder: keep them in
    # the build folder, one folder per target, so parallel runs of two targets stay apart.
    logs=$dir/logs/$target
    mkdir -p "$work" "$artifacts" "$logs"
    inputs=("$src/fuzz/corpus/$target")
    [ -d "$src/fuzz/regressions/$target" ] && inputs+=("$src/fuzz/regressions/$target")
    # A smaller quarantine than ASan's 256 MB keeps page faults down and the run twice as fast;
    # a use after free is still caught within the last 32 MB freed.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32"
    rc=0
    (cd "$logs" && exec "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work" "${inputs[@]}") || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "fuzz_$target failed (exit $rc). The failing input is in $artifacts/;" >&2
        echo "once mended, copy it to fuzz/regressions/$target/ so the tests replay it." >&2
    fi
    exit "$rc"
    ;;
targets)
    targets
    ;;
*)
    echo "usage: $0 build <dir> | run <dir> <target> <seconds> [options] | targets" >&2
    exit 2
    ;;
esac
