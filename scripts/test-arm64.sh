#!/usr/bin/env bash
# Builds for ARM64 with the cross compilers (warnings as errors) and runs the whole suite under
# qemu's user-mode emulation: scripts/test-arm64.sh [ctest options], for example -L unit.
# Every test runs in its own process only; the one-process runs stay in the native builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-arm64.sh build-arm64

# The build runs the arm64 raro-pack to make the demo pack, so it is emulated too.
scripts/emulate-arm64.sh scripts/build.sh build-arm64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DRARO_TESTS=ON -DRARO_WERROR=ON -DRARO_ONE_PROCESS_TESTS=OFF
# Emulated, a test takes several times as long as on the machine itself.
(cd build-arm64 && ../scripts/emulate-arm64.sh ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 "$@")
