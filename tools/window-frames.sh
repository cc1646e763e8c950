#!/usr/bin/env bash
# Frame times of the real window under Xvfb on a scripted scene, from the profiling sink.
#   tools/window-frames.sh SCRIPT [WIDTH HEIGHT] [FRAMES]      (after ./zk build)
# Prints the start-up milestones, the frames presented per second, then p50/p95 per column and of the
# whole frame (advance + render + planet + flush + compose + present; cpu is the process's CPU time per
# frame) over FRAMES frames (default 1800) after a 60-frame warm-up. The raw records stay in
# build/window-frames.tsv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZK_BUILD_DIR:-$root/build}
script=$(realpath "${1:?usage: tools/window-frames.sh SCRIPT [WIDTH HEIGHT] [FRAMES]}")
width=${2:-1200} height=${3:-800} frames=${4:-1800}
out=$build/window-frames.tsv
. "$root/tools/xvfb-game.sh"
rm -f "$out"
start_game $((width + 64)) $((height + 64)) ZENTHRAK_PROFILE="$out" ZENTHRAK_SCRIPT="$script" "$build/zenthrak"
xdotool windowmove "$win" 0 0 windowsize "$win" "$width" "$height"
want=$((frames + 61))
deadline=$((SECONDS + 1800))
# Lines so far; grep -c prints 0 and fails when there are none, and prints nothing without the file.
written() { local n; n=$(grep -vc '^#' "$out" 2>/dev/null) || true; echo "${n:-0}"; }
while [ "$(written)" -lt "$want" ]; do
  kill -0 "$game" 2>/dev/null || { echo "the game ended early"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "fewer than $frames frames in 30 minutes"; exit 1; }
  sleep 1
done
kill "$game"; wait "$game" 2>/dev/null || true; game=""
grep '^#' "$out" || true
# The measured rows: past the heading and the warm-up, FRAMES of them, with the whole frame appended.
rows=$(awk -F'\t' -v n="$frames" '!/^#/ && ++row > 62 && row <= 62 + n {print $0 "\t" $1 + $2 + $3 + $4 + $5 + $6}' "$out")
echo "$(echo "$rows" | wc -l) frames at ${width}x$height"
echo "$rows" | awk -F'\t' '{c += $7} END {printf "cpu per frame, mean %.2f ms (every thread of the process)\n", c / NR}'
# Column 8 is when each frame started: the measured span, for the rate and the cores.
echo "$rows" | awk -F'\t' 'NR == 1 {t0 = $8} {t1 = $8; c += $7} END {
  printf "presented %.1f frames per second; %.2f cores (CPU time over wall time)\n", (NR - 1) * 1000 / (t1 - t0), c / (t1 - t0) }'
col=1
for name in $(head -1 <(grep -v '^#' "$out")) whole; do
  [ "$name" = at ] || echo "$rows" | cut -f$col | sort -n | awk -v name="$name" '{v[NR] = $1}
    END { printf "%-8s p50 %7.2f  p95 %7.2f  max %7.2f ms\n", name, v[int(NR * .5) + 1], v[int(NR * .95) + 1], v[NR] }'
  col=$((col + 1))
done
