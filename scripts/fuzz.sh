#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer on), seeds each from the demo pack, the demo server's answers and the
# deep-nesting seeds of fuzz/seeds/, runs each for a bounded time and reports its executions and
# findings.   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRARO_FUZZ=ON -DRARO_TESTS=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)"

pack=build-fuzz/demo/HD/pack
corpus=build-fuzz/corpus
rm -rf "$corpus" build-fuzz/findings
mkdir -p "$corpus"/{catalogues,server_answers,property_lists,layout,bridge,archive,pictures}
cp "$pack"/menu.json "$pack"/preview.json "$pack"/Male/Adult/Begineers/Beauty.json "$corpus/catalogues/"
cp "$pack"/*.plist "$corpus/property_lists/"
cp "$pack"/*.csb "$corpus/layout/"
cp build-fuzz/demo/moreapps.zip "$corpus/archive/"
for target in catalogues property_lists layout pictures; do
  cp fuzz/seeds/"$target"/* "$corpus/$target/"
done
# Far past the nesting limit, at the sizes a hostile pack would use.
head -c 200000 /dev/zero | tr '\0' '[' > "$corpus/catalogues/deep-200000.json"
{ printf '<plist version="1.0"><dict><key>results</key>'; printf '<array>%.0s' $(seq 100000); } > "$corpus/property_lists/deep-100000.plist"
printf '{"version":"1.0"}' > "$corpus/server_answers/version"
printf '{"network_1":"AdMob","android_1":"1","network_3":"Vungle","android_3":"2"}' > "$corpus/server_answers/ads"
printf '{"Placement_1":"GameScene","Interstitial_1":"android","VideoAd_1":"none","Banner_1":"all","ScreenCount_1":"3"}' > "$corpus/server_answers/placements"
printf '{"Appname_1":"A","Path_1":"a.png","Enable_1":"1","Onelink_1":"x","Prority_1":"2","Andpack_1":"p","Iospack_1":"i"}' > "$corpus/server_answers/moreapps"
printf '1' > "$corpus/server_answers/store"
printf '{"calling_method_name":"setAdsCacheStatus","calling_method_params":{"AdMobBanner":{"cached":true,"width":320}}}' > "$corpus/bridge/status"
printf '{"calling_method_name":"isGameInstalledStatus","calling_method_params":{"isInstalled":true,"packageName":"a.b"}}' > "$corpus/bridge/installed"

# Our own undefined behaviour stops a run and counts as a finding; the one known report from
# inside rapidjson's header is suppressed.
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$PWD/scripts/ubsan.supp"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"

printf '%-16s %8s %12s %10s\n' target max_len executions findings
status=0
for target in catalogues server_answers property_lists layout bridge archive pictures; do
  log="build-fuzz/fuzz_${target}.log"
  mkdir -p "build-fuzz/findings/${target}"
  set +e
  # Inputs as large as a real pack's files and larger than any seed: deep nesting needs the room.
  case "$target" in
    catalogues|property_lists|layout) max_len=1048576 ;;
    *) max_len=0 ;; # libFuzzer's own choice, from the seeds
  esac
  build-fuzz/bin/fuzz_${target} -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -max_len="$max_len" \
    -artifact_prefix="build-fuzz/findings/${target}/" "$corpus/${target}" > "$log" 2>&1
  code=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  found=$(find "build-fuzz/findings/${target}" -type f | wc -l)
  printf '%-16s %8s %12s %10s\n' "$target" "$max_len" "${runs:-0}" "$found"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then status=1; fi
done
exit $status
