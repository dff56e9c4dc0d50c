#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), configures and builds.
#   scripts/setup.sh run    build, make the demo data when missing and run the main job
#   scripts/setup.sh test   build with warnings as errors and run every test under a comma-decimal
#                           locale (de_DE.UTF-8, generated when missing)
#   scripts/setup.sh build  build only
#   scripts/setup.sh bench  also install the peer libraries, build and run the benchmarks
# Environment: BUILD_DIR (default build), BUILD_TYPE (Release), JOBS (all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
mode="${1:-build}"
build="${BUILD_DIR:-$root/build}"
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
  cmake --build "$build" -j "$jobs"
}

if [ "$mode" = bench ]; then
  install_missing "$here/debian-packages.txt" "$here/bench-packages.txt"
  CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_BUILD_BENCH=ON"
else
  install_missing "$here/debian-packages.txt"
fi
if [ "$mode" = test ]; then
  ensure_test_locale
  # The test build is the one CI makes: warnings are errors there.
  CMAKE_ARGS="${CMAKE_ARGS:-} -DORVELLA_WERROR=ON"
fi
configure_and_build

case "$mode" in
  build) ;;
  test)
    # Thread-sanitizer builds: allocation-failure tests need null from the allocator, and GCC's
    # OpenMP runtime is not instrumented (cmake/tsan-suppressions.txt). Other builds ignore this.
    export TSAN_OPTIONS="${TSAN_OPTIONS:-allocator_may_return_null=1:suppressions=$root/cmake/tsan-suppressions.txt}"
    export ORVELLA_REQUIRE_REFERENCES=1  # the references were installed above: a missing one fails its test
    cd "$build"
    LC_ALL="$test_locale" ctest --output-on-failure -j "$jobs" --timeout 600 -LE slow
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
    echo "usage: $0 [build|test|run|bench]" >&2
    exit 2
    ;;
esac
