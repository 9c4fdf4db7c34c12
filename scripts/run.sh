#!/usr/bin/env bash
# The demo in one command: installs what is missing, builds the app, the demo content pack and
# the tools, then runs the app on a fresh writable folder against its built-in demo server
# through flows/demo.flow (first launch with the pack download, onboarding, every category, a
# group, the preview, the settings panel, back to the end). Prints an account of the screens
# visited and writes a screenshot of each screen with an index.html into demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target raro-sim raro-report demo_pack
writable="$(mktemp -d)"
trap 'rm -rf "$writable"' EXIT
rm -rf demo-output
mkdir -p demo-output
build/bin/raro-sim --writable "$writable" --flow flows/demo.flow --ads flows/demo-ads.json --installed com.stridewell.sleepsounds \
  --trace demo-output/trace.jsonl \
  --screenshots demo-output
build/bin/raro-report demo-output/trace.jsonl demo-output
