#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (with float-cast-overflow) into build-asan (or
# $ASAN_BUILD_DIR), runs every test with the same services as test.sh, then
# each fuzz target of tests/fuzz for FUZZ_SECONDS (default 30; 0 runs none)
# over its seed corpus. Any sanitizer report fails the run; reports from Qt
# and system libraries that are not ours are suppressed in
# scripts/sanitizers/ (each with its reason). Extra arguments go to ctest.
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
# Every instrumented process, the programs the tests start included, writes
# its reports into a file of its own (name.pid): a report fails the run even
# where a test ignores how its child ended or stops it. Some run as another
# user (scripts/run.sh runs its programs so), who may reach nothing of the
# checkout: the suppressions and the folder the reports are written to are
# in a folder of the run's own that every user reaches, the reports folder
# writable by all (sticky: no one replaces another's report). The reports
# are gathered into $build/sanitizer-reports after the tests.
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
shared=$(mktemp -d /tmp/talvern-sanitizers.XXXXXX)
chmod 755 "$shared"
install -m 644 "$supp"/*.supp "$shared/"
mkdir -m 1777 "$shared/reports"
export ASAN_OPTIONS=detect_leaks=1:suppressions=$shared/asan.supp:log_path=$shared/reports/sanitizer:log_exe_name=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$shared/ubsan.supp:log_path=$shared/reports/sanitizer:log_exe_name=1
export LSAN_OPTIONS=suppressions=$shared/lsan.supp:print_suppressions=0

# No OpenGL in the tests' processes: Mesa's driver, loaded for Qt's GLX
# integration, is unloaded at exit and LeakSanitizer then reports its
# one-time allocations from an unknown module, where no suppression can name
# them. Widgets and WebEngine pages draw in software instead, as on a
# machine without a GPU.
export QT_XCB_GL_INTEGRATION=none QT_QPA_OFFSCREEN_NO_GLX=1

source "$here/scripts/test-services.sh"
talvern_start_services "$here"

echo "== tests under the sanitizers"
status=0
# Half as many tests at a time as in the plain run: an instrumented browser
# program (and its leak check at exit) takes several times the processor
# time and memory of a plain one.
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 2 ] || jobs=2
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=$?
found=0
# Only files are reports, read without following a link that another user
# may have put in their place.
for report in "$shared"/reports/*; do
    [ -e "$report" ] || [ -L "$report" ] || continue
    if [ -f "$report" ] && [ ! -L "$report" ]; then
        dd if="$report" of="$reports/$(basename "$report")" iflag=nofollow,nonblock status=none || true
    else
        echo "-- not a report file: $(basename "$report")" >&2
        found=1
    fi
done
rm -rf "$shared"
for report in "$reports"/*; do
    [ -e "$report" ] || continue
    found=1
    echo "-- sanitizer report $(basename "$report")"
    cat "$report"
done
if [ "$found" -ne 0 ] || [ "$status" -ne 0 ]; then
    echo "sanitizers: the tests failed or a process reported (reports in $reports)" >&2
    exit 1
fi

# libFuzzer takes a time of 0 for no limit at all.
if [ "$fuzz_seconds" -eq 0 ]; then
    echo "sanitizers: no finding (fuzz targets not run)"
    exit 0
fi

# The fuzzers' reports go to their logs.
export ASAN_OPTIONS=detect_leaks=1:suppressions=$supp/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0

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
