#!/usr/bin/env bash
# The include checker against small trees: what it must accept, and what it must reject by file and line.
set -uo pipefail
check=${1:?usage: include_rules_test.sh CHECKER}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failed=0

# tree NAME: a fresh tree whose table lets `render` read `game` and the platform's headers, and nothing else.
tree() {
  local t=$tmp/$1; mkdir -p "$t/docs" "$t/src/game" "$t/src/render"
  cat >"$t/docs/architecture.md" <<'MD'
| room | owns | may include | SDL, GL, EGL, X11 |
|---|---|---|---|
| `render` | drawing | `game` | yes |
| `game` | the rules | | |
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
printf '#include "nlohmann/json.hpp"\n#include "zenthrak_config.h"\n' >"$t/src/game/flow.cpp"
expect notaroom 0 ""

# The platform's own headers: only in a room whose row says yes.
while IFS='|' read -r name file text rc message; do
  t=$(tree "$name")
  printf '// %s\n%b\n' "$name" "$text" >"$t/$file"
  expect "$name" "$rc" "$message"
done <<'CASES'
sdl|src/game/flow.cpp|#include <SDL.h>|1|src/game/flow.cpp:2: includes <SDL.h>: `game` may not include SDL, GL, EGL or X11 headers
gles|src/game/flow.h|#pragma once\n#  include   <GLES3/gl3.h>|1|src/game/flow.h:3: includes <GLES3/gl3.h>
x11|src/game/flow.cpp|#include <vector>\n#include <X11/Xlib.h>|1|src/game/flow.cpp:3:
egl|src/render/draw.cpp|#include <EGL/egl.h>\n#include <SDL_events.h>|0|
std|src/game/flow.cpp|#include <vector>\n#include <glob.h>|0|
quoted|src/game/flow.cpp|#include "SDL.h"|1|src/game/flow.cpp:2: includes "SDL.h": `game` may not include SDL, GL, EGL or X11 headers
quotedgl|src/game/flow.cpp|#include "GLES3/gl3.h"|1|src/game/flow.cpp:2: includes "GLES3/gl3.h"
CASES

exit $failed
