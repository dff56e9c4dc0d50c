#!/usr/bin/env bash
# Runs the tests that a CTest pattern selects several times in a row on two cores, with one busy
# loop per core running beside them, as a loaded CI machine runs them; then prints for each test how
# many runs it passed. The output of a failed run is kept in the log folder.
#
#   scripts/loop-tests.sh <build folder> <ctest -R pattern> [runs (30)] [cores (0,1)]
#
# CTEST_JOBS (default 2) tests run at once; the tests see the CI settings (CI, LC_ALL,
# ORVELLA_REQUIRE_REFERENCES) unless the caller set them. Exits 1 when any run failed.
set -uo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
build=$1
pattern=$2
runs=${3:-30}
cores=${4:-0,1}
jobs=${CTEST_JOBS:-2}
export CI=${CI:-true} LC_ALL=${LC_ALL:-de_DE.UTF-8} ORVELLA_REQUIRE_REFERENCES=${ORVELLA_REQUIRE_REFERENCES:-1}

logs=$(mktemp -d -t loop-tests.XXXXXX)
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_busy EXIT
IFS=, read -ra core_list <<<"$cores"
for core in "${core_list[@]}"; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  busy+=($!)
done

declare -A passed failed
for run in $(seq "$runs"); do
  log=$logs/run-$run.txt
  taskset -c "$cores" ctest --test-dir "$build" -R "$pattern" -j "$jobs" --output-on-failure >"$log" 2>&1
  # "  3/12 Test  #45: Suite.Name ........   Passed    1.23 sec"
  bad=0
  while read -r name result; do
    if [ "$result" = Passed ]; then
      passed[$name]=$((${passed[$name]:-0} + 1))
    else
      failed[$name]=$((${failed[$name]:-0} + 1))
      bad=1
      echo "run $run: $name $result (log $log)" >&2
    fi
  done < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*\** *\([A-Za-z*]*\).*/\1 \2/p' "$log")
  grep -q "No tests were found" "$log" && { echo "no test matches $pattern" >&2; exit 2; }
  [ $bad -eq 1 ] || rm -f "$log"
done

status=0
printf '%-90s %s\n' "test" "passed/runs"
for name in $(printf '%s\n' "${!passed[@]}" "${!failed[@]}" | sort -u); do
  ok=${passed[$name]:-0}
  printf '%-90s %d/%d\n' "$name" "$ok" "$runs"
  [ "$ok" -eq "$runs" ] || status=1
done
[ $status -eq 0 ] && rmdir "$logs" 2>/dev/null
[ $status -eq 0 ] || echo "logs of the failed runs: $logs" >&2
exit $status
