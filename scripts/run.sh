#!/usr/bin/env bash
# Builds raro-sim and the demo content pack, then runs the app on a fresh writable folder with the
# demo pack installed, through the content journey (onboarding, every category, a group, the
# preview, the settings panel, back to the end), printing the trace of what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target raro-sim demo_pack
writable="$(mktemp -d)"
trap 'rm -rf "$writable"' EXIT
build/bin/raro-sim --writable "$writable" --install-pack build/demo/HD/pack \
  --flow flows/content-journey.flow --trace -
