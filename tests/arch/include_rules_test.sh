#!/usr/bin/env bash
# The include checker against small trees: what it must accept, and what it must reject by file and line.
set -uo pipefail
check=${1:?usage: include_rules_test.sh CHECKER}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failed=0

# tree NAME: a fresh tree whose table lets `render` read `game`, and nothing else.
tree() {
  local t=$tmp/$1; mkdir -p "$t/docs" "$t/src/game" "$t/src/render"
  cat >"$t/docs/architecture.md" <<'MD'
| room | owns | may include |
|---|---|---|
| `render` | drawing | `game` |
| `game` | the rules | |
MD
  printf '// rules\n#pragma once\n' >"$t/src/game/state.h"
  echo "$t"
}

# expect NAME RC TEXT: the checker exits with RC and, unless TEXT is empty, prints TEXT.
expect() {
  local name=$1 rc=$2 text=$3 out got
  out=$("$check" "$tmp/$name" 2>&1); got=$?
  if [ "$got" != "$rc" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: exit $got (want $rc), output:"; echo "$out"; echo "wanted: $text"; failed=1
  fi
}

t=$(tree allowed)
printf '#include "render/draw.h"\n#include "game/state.h"\n#include <vector>\n#include "draw.h"\n' >"$t/src/render/draw.cpp"
expect allowed 0 ""

t=$(tree upward)
printf '// state\n#include <string>\n#include "render/draw.h"\n' >"$t/src/game/flow.cpp"
expect upward 1 'src/game/flow.cpp:3: includes "render/draw.h": `game` may not include `render`'

t=$(tree spaced)
printf '#ifdef X\n#  include   "render/draw.h"  // why\n#endif\n' >"$t/src/game/flow.h"
expect spaced 1 'src/game/flow.h:2:'

t=$(tree unlisted)
mkdir -p "$t/src/sky"; printf '#include "game/state.h"\n' >"$t/src/sky/sky.cpp"
expect unlisted 1 'src/sky: room `sky` has no row'

t=$(tree dotdot)
printf '#include "../render/draw.h"\n' >"$t/src/game/flow.cpp"
expect dotdot 1 'src/game/flow.cpp:1: includes "../render/draw.h"'

t=$(tree notaroom)
printf '#include "GLES3/gl3.h"\n#include "nlohmann/json.hpp"\n' >"$t/src/game/flow.cpp"
expect notaroom 0 ""

exit $failed
