#!/usr/bin/env bash
# check-includes.sh [ROOT]: every `#include "room/..."` under ROOT/src keeps to the arrows of the table in
# ROOT/docs/architecture.md, and only rooms whose row says `yes` in its fourth column include SDL, GL, EGL
# or X11 headers. Prints FILE:LINE and the rule for each include that breaks one; exits 1 if any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc=$root/docs/architecture.md
[ -f "$doc" ] || { echo "no $doc"; exit 2; }
[ -d "$root/src" ] || { echo "no $root/src"; exit 2; }
cd "$root"

# One line per room folder, then one per include: "room", "inc FILE LINE TARGET" for quoted ones, or
# "sys FILE LINE HEADER" for <...> ones.
{
  for d in src/*/; do d=${d%/}; echo "room ${d#src/}"; done
  grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' src |
    sed -E -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/inc \1 \2 \3/' \
      -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]*)>.*/sys \1 \2 \3/'
} | awk -v doc="docs/architecture.md" '
  BEGIN {
    # Table rows: | `room` | what it owns | `a` `b` ... |
    while ((getline line < doc) > 0) {
      if (line !~ /^\|[ \t]*`[a-z0-9_]+`[ \t]*\|/) continue
      n = split(line, col, "|")
      if (n < 5) continue
      room = col[2]; gsub(/[ \t`]/, "", room)
      known[room] = 1
      m = split(col[4], w, /[ \t`]+/)
      for (i = 1; i <= m; i++) if (w[i] != "") allow[room, w[i]] = 1
      if (n >= 6 && col[5] ~ /yes/) device[room] = 1
    }
    close(doc)
    bad = 0
  }
  $1 == "room" {
    dir[$2] = 1
    if (!($2 in known)) { printf "src/%s: room `%s` has no row in %s\n", $2, $2, doc; bad = 1 }
    next
  }
  # SDL, GL, EGL and X11 headers, whether named <...> or "...": only where the table says yes.
  ($1 == "sys" || $1 == "inc") && $4 ~ /^(SDL|GL\/|GLES|EGL\/|KHR\/|X11\/)/ {
    split($2, p, "/")
    if (!(p[2] in device)) {
      printf "%s:%s: includes %s: `%s` may not include SDL, GL, EGL or X11 headers (%s)\n", $2, $3,
        ($1 == "sys" ? "<" $4 ">" : "\"" $4 "\""), p[2], doc
      bad = 1
    }
    next
  }
  $1 == "sys" { next }
  $1 == "inc" {
    file = $2; line = $3; target = $4
    split(file, p, "/"); from = p[2]
    if (target ~ /^\.\.\//) { printf "%s:%s: includes \"%s\": name another room by its folder, not by ../\n", file, line, target; bad = 1; next }
    if (index(target, "/") == 0) next      # a neighbour in the same folder
    split(target, q, "/"); to = q[1]
    if (!(to in dir) || to == from) next   # not a room: a system or generated header
    if (!((from, to) in allow)) {
      printf "%s:%s: includes \"%s\": `%s` may not include `%s` (%s)\n", file, line, target, from, to, doc
      bad = 1
    }
  }
  END { exit bad }
'
