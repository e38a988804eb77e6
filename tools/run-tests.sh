#!/usr/bin/env bash
# Installs what the tests need, checks the sources' format, builds the tests,
# the plug-in and the test host and runs every test; then builds them and the
# state loader's fuzz target again with clang under the address and
# undefined-behaviour sanitizers, and the processor's and the editor's tests,
# the plug-in and the test host under the thread sanitizer, and runs those. Any
# failure, and any sanitizer report, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="$(nproc)"

bash tools/install-deps.sh

# Each stage reports its wall time and the processor time (user plus system) of
# what it ran; bash's `times` counts the finished children of this shell only.
cpu_file="$(mktemp)"
trap 'rm -f "$cpu_file"' EXIT
children_cpu() # sets cpu to the children's processor seconds so far
{
    times >"$cpu_file"
    cpu=$(awk 'NR == 2 { gsub(/,/, "."); t = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%.0f", t }' "$cpu_file")
}
stage_start=0
stage_cpu=0
stage() { stage_start=$SECONDS; children_cpu; stage_cpu=$cpu; echo "=== $1"; }
stage_done() { children_cpu; echo "=== $1 took $((SECONDS - stage_start)) s, $((cpu - stage_cpu)) s of processor time"; }

# Ninja where it is installed (tools/install-deps.sh installs it): it costs
# less than make to find what is out of date.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

stage "format"
bash tools/format.sh --check
stage_done "format"

stage "build"
# Only what a test runs: the benchmarks and the level report are built by hand.
test_programs=(circuit_tests engine_tests processor_tests editor_tests tarvel_test_host tarvel_table_generator)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs" --target "${test_programs[@]}"
stage_done "build"

# Editor tests need a display: start a private X server when there is none.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((90 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$cpu_file"' EXIT
    sleep 1
fi

stage "tests"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
stage_done "tests"

# The sanitizer builds. A report ends the program with an error, so the test
# that ran it fails. Suppressions cover only the framework's and the system
# libraries' own findings (see each file's reasons).
supp="$root/tools/sanitizers"
# A report names functions and lines only through the symbolizer (Debian's
# llvm package): named here, so that no search of the PATH can miss it.
symbolizer="$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$symbolizer" ] || [ ! -x "$symbolizer" ]; then
    echo "llvm-symbolizer not found: install the llvm package (tools/install-deps.sh)" >&2
    exit 1
fi
export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:external_symbolizer_path=$symbolizer"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp:external_symbolizer_path=$symbolizer"
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$supp/tsan.supp:print_suppressions=0:external_symbolizer_path=$symbolizer"

# The sanitizers' shadow memory needs the address layout they were built for:
# a kernel with more address randomisation than that gets it turned off.
run_sanitized=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    run_sanitized=(setarch "$(uname -m)" -R)
fi

sanitizer_build() # <sanitizer> <build dir> <targets...>
{
    local sanitizer=$1 dir=$2
    shift 2
    cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTARVEL_PRECOMPILE_FRAMEWORK=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTARVEL_SANITIZER="$sanitizer" -DTARVEL_BUILD_BENCHMARKS=OFF
    cmake --build "$dir" -j "$jobs" --target "$@"
}

stage "address and undefined-behaviour sanitizer build"
sanitizer_build address build-asan "${test_programs[@]}" tarvel_state_fuzz
stage_done "address and undefined-behaviour sanitizer build"
stage "address and undefined-behaviour sanitizer tests"
"${run_sanitized[@]}" ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
stage_done "address and undefined-behaviour sanitizer tests"

stage "thread sanitizer build"
sanitizer_build thread build-tsan processor_tests editor_tests tarvel_test_host
stage_done "thread sanitizer build"
stage "thread sanitizer tests"
"${run_sanitized[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900
stage_done "thread sanitizer tests"
