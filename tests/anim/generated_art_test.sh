#!/usr/bin/env bash
# The animation files in public/rive are what tools/animgen writes today, byte for byte, and no others.
set -uo pipefail
root=${1:?usage: generated_art_test.sh SOURCE_ROOT}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fix="regenerate them with: python3 tools/animgen/make.py"

if ! out=$(PYTHONDONTWRITEBYTECODE=1 python3 "$root/tools/animgen/make.py" "$tmp" 2>&1); then
  echo "FAIL: the generator stopped:"; echo "$out"; exit 1
fi
failed=0
for f in "$tmp"/*.riv; do
  name=${f##*/}
  if [ ! -f "$root/public/rive/$name" ]; then
    echo "FAIL: public/rive/$name is missing; $fix"; failed=1
  elif ! cmp "$f" "$root/public/rive/$name"; then
    echo "FAIL: public/rive/$name differs from its generator's output; $fix"; failed=1
  fi
done
for f in "$root"/public/rive/*.riv; do
  [ -f "$tmp/${f##*/}" ] || { echo "FAIL: public/rive/${f##*/} has no generator in tools/animgen/make.py"; failed=1; }
done
exit $failed
