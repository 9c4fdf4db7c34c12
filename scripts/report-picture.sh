#!/usr/bin/env bash
# Makes docs/images/run-report.png, the picture of the run report in the README and in
# docs/raro-sim.md, from a real run:
#   scripts/report-picture.sh [BUILD_DIR]      (default: build, already built)
# raro-sim runs an onboarding flow whose last line fails, with a picture of each screen;
# raro-report writes the run's page; headless Chromium (Debian's chromium) opens it from disk and
# takes the screenshot: a window tall enough that the page, opened at the failing step, stays at its top.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d /tmp/run-report.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cat >"$work/onboarding.flow" <<'FLOW'
# The first onboarding questions, then a tap on an answer the screen does not offer.
wait_screen GetstartedScence 10
tap Start
wait_screen Gnder 2
tap btnNonbinary
FLOW
# The flow fails on purpose (exit code 1); anything else is a fault.
status=0
"$dir/bin/raro-sim" --writable "$work/writable" --flow "$work/onboarding.flow" --trace "$work/run.jsonl" \
  --screenshots "$work/shots" --store http://127.0.0.1:1 2>"$work/sim.err" || status=$?
if [ "$status" -ne 1 ]; then
  cat "$work/sim.err" >&2
  echo "report-picture: raro-sim ended with $status, not with the failing step" >&2
  exit 1
fi
"$dir/bin/raro-report" "$work/run.jsonl" "$work/report" >/dev/null
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox) # Chromium's sandbox refuses to start as root
fi
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1100,2000 \
  --screenshot="$work/page.png" "file://$work/report/index.html" 2>/dev/null
mkdir -p docs/images
cp "$work/page.png" docs/images/run-report.png
echo "wrote docs/images/run-report.png"
