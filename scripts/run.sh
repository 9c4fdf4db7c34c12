#!/usr/bin/env bash
# Builds raro-sim and runs the app on a fresh writable folder through the first-screens flow,
# printing the trace of what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target raro-sim
writable="$(mktemp -d)"
trap 'rm -rf "$writable"' EXIT
build/bin/raro-sim --writable "$writable" --flow flows/first-screens.flow --trace -
