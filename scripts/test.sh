#!/usr/bin/env bash
# Builds and runs every test, then runs the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs="$(nproc)"
scripts/build.sh build -DRARO_TESTS=ON
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 300)

scripts/build.sh build-sanitize -DRARO_TESTS=ON -DRARO_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-sanitize && ctest --output-on-failure --parallel "$jobs" --timeout 600)
