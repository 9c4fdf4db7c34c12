#!/usr/bin/env bash
# The demo in one command: installs what is missing, builds what the demo runs (the app in
# raro-sim, raro-report, raro-pack and the demo content pack; scripts/test.sh builds the rest), then
# runs the app on a fresh writable folder against its built-in demo server through flows/demo.flow
# (first launch with the pack download, onboarding, every category, a group, the preview, the
# settings panel, back to the end). Prints an account of the screens visited and writes a
# screenshot of each screen with an index.html into demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" --target demo
writable="$(mktemp -d)"
trap 'rm -rf "$writable"' EXIT
rm -rf demo-output
mkdir -p demo-output
build/bin/raro-sim --writable "$writable" --flow flows/demo.flow --ads flows/demo-ads.json --installed com.stridewell.sleepsounds \
  --trace demo-output/trace.jsonl \
  --screenshots demo-output
build/bin/raro-report demo-output/trace.jsonl demo-output
