#!/usr/bin/env bash
# Runs raro-sim's monkey with a new seed each time until MINUTES have passed, then prints the
# events per second and every failure's seed with the folder that holds its trace, its standard
# error and the flow that replays it (soak-output/SEED/). Uses the sanitized build when there is
# one (a sanitizer report ends the run as a failure), else the default build, which it makes when
# missing. Options for each run may follow: scripts/soak.sh 30 --events 1000
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:?usage: scripts/soak.sh MINUTES [raro-sim options]}"
shift
events=500
sim=build-sanitize/bin/raro-sim
if [ ! -x "$sim" ]; then
  sim=build/bin/raro-sim
  [ -x "$sim" ] || { scripts/setup.sh && scripts/build.sh build; }
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"

out="$PWD/soak-output"
mkdir -p "$out"
end=$(( $(date +%s) + minutes * 60 ))
start=$(date +%s.%N)
runs=0 done_events=0 failures=()
while [ "$(date +%s)" -lt "$end" ]; do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  dir="$out/$seed"
  rm -rf "$dir" && mkdir -p "$dir"
  set +e
  "$sim" --monkey "$seed" --events "$events" --timeout 600 --writable "$dir/w" --trace "$dir/trace.jsonl" \
    --monkey-flow "$dir/monkey.flow" "$@" >/dev/null 2>"$dir/stderr"
  code=$?
  set -e
  runs=$((runs + 1))
  if [ "$code" -eq 0 ]; then
    done_events=$((done_events + events))
    rm -rf "$dir"
  else
    failures+=("seed $seed: exit $code, $(tail -n 1 "$dir/stderr")")
  fi
done
now=$(date +%s.%N)
awk -v runs="$runs" -v events="$events" -v sim="$sim" -v start="$start" -v now="$now" -v done_events="$done_events" 'BEGIN {
  elapsed = now - start
  printf "soak: %d runs of %d events with %s in %.0f s; %.1f events per second over the runs that passed\n", runs, events, sim, elapsed, done_events / elapsed
}'
echo "soak: load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#failures[@]} -eq 0 ]; then
  echo "soak: no failure"
  exit 0
fi
echo "soak: ${#failures[@]} failures (replay each with: $sim --flow soak-output/SEED/monkey.flow --writable NEW_FOLDER)"
printf '  %s\n' "${failures[@]}"
exit 1
