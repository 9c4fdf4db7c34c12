#!/usr/bin/env bash
# Rewrites every golden reference under tests/golden/ from what the code draws now:
#   scripts/update-goldens.sh [BUILD_DIR]      (default: build)
# Builds the tree, runs the golden tests with RARO_UPDATE_GOLDEN=1, then lists the references that
# changed and puts each one's committed version beside its new one for review, in
# BUILD_DIR/test-output/golden-review/ (NAME-before.png, NAME-after.png).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
scripts/build.sh "$dir" -DRARO_TESTS=ON
(cd "$dir" && RARO_UPDATE_GOLDEN=1 ctest -L golden --output-on-failure -j "$(nproc)")
review="$dir/test-output/golden-review"
rm -rf "$review"
mkdir -p "$review"
changed=0
while IFS= read -r path; do
  name="$(basename "$path" .png)"
  if git cat-file -e "HEAD:$path" 2>/dev/null; then
    git show "HEAD:$path" >"$review/$name-before.png"
  fi
  cp "$path" "$review/$name-after.png"
  echo "changed: $path"
  changed=$((changed + 1))
done < <(git status --porcelain -- tests/golden | sed 's/^...//')
echo "$changed references changed; before and after of each: $review"
