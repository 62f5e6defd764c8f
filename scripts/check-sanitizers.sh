#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (with float-cast-overflow) into build-asan (or
# $ASAN_BUILD_DIR), runs every test with the same services as test.sh, then
# each fuzz target of tests/fuzz for FUZZ_SECONDS (default 30) over its seed
# corpus. Any sanitizer report fails the run; reports from Qt and system
# libraries that are not ours are suppressed in scripts/sanitizers/ (each
# with its reason). Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$here/build-asan}
fuzz_seconds=${FUZZ_SECONDS:-30}

# TALVERN_SKIP_INSTALL=1 skips the package install on a machine that has it.
if [ "${TALVERN_SKIP_INSTALL:-0}" = 1 ]; then
    :
elif [ "$(id -u)" -eq 0 ]; then
    bash "$here/scripts/install-deps.sh"
else
    echo "not root: skipping the package install" >&2
fi

# -O1 with line tables: readable reports at a fraction of a full debug
# build's compile time. Warnings are the gcc build's business.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DTALVERN_WERROR=OFF -DTALVERN_SANITIZE=ON -DTALVERN_FUZZ=ON
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"

supp=$here/scripts/sanitizers
export ASAN_OPTIONS=detect_leaks=1:suppressions=$supp/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0

source "$here/scripts/test-services.sh"
talvern_start_services "$here"

echo "== tests under the sanitizers"
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

echo "== fuzz targets, ${fuzz_seconds} s each"
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
for target in json report texttemplate; do
    work=$(mktemp -d /tmp/talvern-fuzz-corpus.XXXXXX)
    dict=()
    if [ -f "$here/tests/fuzz/$target.dict" ]; then
        dict=("-dict=$here/tests/fuzz/$target.dict")
    fi
    echo "-- fuzz_$target"
    status=0
    "$build/bin/fuzz_$target" "${dict[@]}" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=4096 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work" "$here/tests/fuzz/corpus/$target" 2>"$artifacts/$target.log" || status=$?
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/$target.log" || true
    rm -rf "$work"
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$artifacts/$target.log"
        echo "fuzz_$target: finding (exit $status); the input is in $artifacts" >&2
        exit 1
    fi
done
echo "sanitizers: no finding"
