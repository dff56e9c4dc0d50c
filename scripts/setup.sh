#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), configures and builds.
#   scripts/setup.sh run    build, make the demo data when missing and run the main job
#   scripts/setup.sh test   build with warnings as errors and run every test under a comma-decimal
#                           locale (de_DE.UTF-8, generated when missing)
#   scripts/setup.sh build  build only
#   scripts/setup.sh bench  also install the peer libraries, build and run the benchmarks
#   scripts/setup.sh tsan   build with clang, the thread sanitizer and LLVM's OpenMP runtime (whose
#                           race-detection tool libarcher shows OpenMP's ordering to the sanitizer)
#                           and run every test (BUILD_DIR default build-tsan)
#   scripts/setup.sh fuzz [seconds]
#                           build the libFuzzer harnesses with clang, address and undefined-behaviour
#                           sanitizers, and run each for that long (default 600) from seeds our
#                           writers make; a failing input is left in <build>/fuzz/<name>/ (BUILD_DIR
#                           default build-fuzz)
# Environment: BUILD_DIR (default build), BUILD_TYPE (Release), JOBS (all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
mode="${1:-build}"
case "$mode" in
  tsan) build="${BUILD_DIR:-$root/build-tsan}" ;;
  fuzz) build="${BUILD_DIR:-$root/build-fuzz}" ;;
  *) build="${BUILD_DIR:-$root/build}" ;;
esac
jobs="${JOBS:-$(nproc)}"

install_missing() {
  local wanted=() missing=()
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$@" | grep -v '^$')
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The tests run under a comma-decimal locale, so number text that follows the process locale shows.
test_locale="de_DE.UTF-8"
ensure_test_locale() {
  local have
  have="$(locale -a 2>/dev/null || true)"
  grep -qix 'de_DE\.utf-\?8' <<<"$have" && return 0
  echo "Generating locale: $test_locale"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/locale.gen ]; then
    grep -q '^[[:space:]]*de_DE\.UTF-8[[:space:]]\+UTF-8' /etc/locale.gen ||
      $sudo sed -i 's/^#[[:space:]]*\(de_DE\.UTF-8[[:space:]]\+UTF-8\)/\1/' /etc/locale.gen
    grep -q '^[[:space:]]*de_DE\.UTF-8[[:space:]]\+UTF-8' /etc/locale.gen ||
      echo "de_DE.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen
  else
    $sudo localedef -i de_DE -f UTF-8 "$test_locale"
  fi
}

configure_and_build() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    ${CMAKE_ARGS:-}
  cmake --build "$build" -j "$jobs" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

run_tests() {
  # Allocation-failure tests need null from a sanitizer's allocator; other builds ignore this.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-allocator_may_return_null=1:suppressions=$root/cmake/tsan-suppressions.txt}"
  export ORVELLA_REQUIRE_REFERENCES=1  # the references were installed above: a missing one fails its test
  if grep -q '^ORVELLA_SANITIZE:[A-Z]*=.*address' "$build/CMakeCache.txt" 2>/dev/null; then
    # GCC 12's LeakSanitizer reads a bogus dynamic-TLS range at exit when it intercepts
    # __tls_get_addr, and its tracer crashes; leak checking itself stays on.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-intercept_tls_get_addr=0:detect_leaks=1}"
  fi
  if grep -q '^ORVELLA_SANITIZE:[A-Z]*=.*undefined' "$build/CMakeCache.txt" 2>/dev/null; then
    # A finding fails its test instead of scrolling past in the log.
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  fi
  cd "$build"
  LC_ALL="$test_locale" ctest --output-on-failure -j "$jobs" --timeout 600 -LE slow
}

# Runs every harness of fuzzers.txt for $1 seconds, as many at once as there are jobs, and prints
# the inputs each executed. Fails when any harness stopped on an input.
run_fuzzers() {
  local secs="$1" out="$build/fuzz" name kept
  mkdir -p "$out"
  while read -r name kept; do
    [ -n "$name" ] || continue
    printf '%s %s\n' "$name" "$kept"
  done <"$build/fuzzers.txt" >"$out/list"
  fuzz_one() {
    local name="$1" kept=() dir="$3/$1" k
    for k in ${2//:/ }; do [ -d "$k" ] && kept+=("$k"); done  # folders of kept inputs, where there are some
    mkdir -p "$dir/corpus"
    rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
    (cd "$dir" && ORVELLA_FUZZ_SEEDS="$dir/corpus" "$4/bin/${name}_fuzz" -max_total_time="$5" \
       -max_len=65536 -rss_limit_mb=2560 -timeout=60 -print_final_stats=1 -artifact_prefix="$dir/" \
       "$dir/corpus" "${kept[@]}" >"$dir/log" 2>&1)
  }
  export -f fuzz_one
  local failed=0
  xargs -P "$jobs" -L 1 bash -c 'fuzz_one "$0" "$1" "'"$out"'" "'"$build"'" "'"$secs"'"' <"$out/list" || failed=1
  printf '%-24s %14s  %s\n' harness "inputs run" result
  while read -r name kept; do
    local runs result=ok
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name/log" | tail -1)"
    if [ -z "$runs" ]; then
      result="FAILED: no statistics (log: $out/$name/log)"
      failed=1
    elif ls "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-* >/dev/null 2>&1; then
      result="FAILED: $(ls "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-* 2>/dev/null | head -1) (log: $out/$name/log)"
      failed=1
    fi
    printf '%-24s %14s  %s\n' "$name" "${runs:-?}" "$result"
  done <"$out/list"
  return $failed
}

if [ "$mode" = bench ]; then
  install_missing "$here/debian-packages.txt" "$here/bench-packages.txt"
  CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_BUILD_BENCH=ON"
elif [ "$mode" = tsan ] || [ "$mode" = fuzz ]; then
  install_missing "$here/debian-packages.txt" "$here/sanitizer-packages.txt"
  export CC=clang-14 CXX=clang++-14
  if [ "$mode" = tsan ]; then
    CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_SANITIZE=thread"
  else
    CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_SANITIZE=address,undefined -DORVELLA_BUILD_FUZZ=ON -DORVELLA_BUILD_TESTS=OFF"
    BUILD_TARGET=fuzzers
  fi
else
  install_missing "$here/debian-packages.txt"
fi
if [ "$mode" = test ] || [ "$mode" = tsan ]; then
  ensure_test_locale
fi
if [ "$mode" = test ]; then
  # The test build is the one CI makes: warnings are errors there.
  CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_WERROR=ON"
fi
configure_and_build

case "$mode" in
  build) ;;
  test)
    run_tests
    ;;
  tsan)
    # libarcher hands the OpenMP runtime's barriers, tasks and reductions to the sanitizer; the
    # runtime's own (uninstrumented) accesses are then left out, as LLVM advises for it.
    export OMP_TOOL_LIBRARIES="${OMP_TOOL_LIBRARIES:-/usr/lib/llvm-14/lib/libarcher.so}"
    export TSAN_OPTIONS="${TSAN_OPTIONS:-allocator_may_return_null=1:ignore_noninstrumented_modules=1:suppressions=$root/cmake/tsan-suppressions.txt}"
    run_tests
    ;;
  fuzz)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}"
    run_fuzzers "${2:-600}"
    ;;
  run)
    "$here/run-demo.sh" "$build"
    ;;
  bench)
    # bench_fft runs each of its sets (our engine, FFTW MEASURE, FFTW ESTIMATE) in a process of its
    # own; bench_volume's cold rows need TMPDIR on a disk (not tmpfs).
    for b in "$build"/bin/bench_*; do
      [ -x "$b" ] && "$b"
    done
    ;;
  *)
    echo "usage: $0 [build|test|run|bench|tsan|fuzz [seconds]]" >&2
    exit 2
    ;;
esac
