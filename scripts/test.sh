#!/usr/bin/env bash
# Builds and runs every test with warnings as errors: a Debug build (and every header compiled on
# its own), the default build (RelWithDebInfo), a Release build, then the whole suite again built
# with clang, AddressSanitizer, UndefinedBehaviorSanitizer (float-cast-overflow included) and
# LeakSanitizer; any failure or sanitizer report fails the run. scripts/test-arm64.sh runs the
# suite built for ARM64 under emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs="$(nproc)"
scripts/build.sh build-debug -DCMAKE_BUILD_TYPE=Debug -DRARO_TESTS=ON -DRARO_WERROR=ON -DRARO_ONE_PROCESS_TESTS=OFF
cmake --build build-debug --parallel "$jobs" --target header_check
(cd build-debug && ctest --output-on-failure --parallel "$jobs" --timeout 600)

scripts/build.sh build -DRARO_TESTS=ON -DRARO_WERROR=ON
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 300)

# Each test program runs whole in one process once, in the build above; the other builds run
# every test in its own process only, which keeps a small CI machine's run short.
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DRARO_TESTS=ON -DRARO_WERROR=ON -DRARO_ONE_PROCESS_TESTS=OFF
(cd build-release && ctest --output-on-failure --parallel "$jobs" --timeout 300)

# The sanitized suite is built with clang, the builds above with GCC: both compilers' warnings
# and checks are covered. The options come before the build, because listing a test program's
# tests runs it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"
scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DRARO_TESTS=ON -DRARO_SANITIZE=ON -DRARO_WERROR=ON \
  -DRARO_ONE_PROCESS_TESTS=OFF
(cd build-sanitize && ctest --output-on-failure --parallel "$jobs" --timeout 600)
