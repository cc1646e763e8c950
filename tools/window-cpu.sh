#!/usr/bin/env bash
# CPU use of the real window under Xvfb, in cores (CPU seconds per wall second of the game's process),
# and the frames it presented per second (from its profile), on the title screen, while playing and
# while paused, SECONDS each (default 20), in the HUD view, or in ARCADE with VIEW=arcade.
#   [VIEW=arcade] tools/window-cpu.sh [BINARY] [WIDTH HEIGHT] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/zenthrak}
width=${2:-1200} height=${3:-800} secs=${4:-20}
. "$root/tools/xvfb-game.sh"
profile=$(mktemp)
start_game $((width + 100)) $((height + 100)) ZENTHRAK_PROFILE="$profile" "$bin"
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$store" "$profile"' EXIT
xdotool windowsize "$win" "$width" "$height"
key() { xdotool key --window "$win" "$@"; }
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
frames() { local n; n=$(grep -vc '^#' "$profile" 2>/dev/null) || true; echo "${n:-0}"; }
measure() {
  local t0 c0 f0 t1 c1 f1
  t0=$(date +%s.%N) c0=$(ticks) f0=$(frames)
  sleep "$secs"
  t1=$(date +%s.%N) c1=$(ticks) f1=$(frames)
  echo "$1: $(echo "($c1 - $c0) / $(getconf CLK_TCK) / ($t1 - $t0)" | bc -l | cut -c1-5) cores," \
    "$(echo "($f1 - $f0) / ($t1 - $t0)" | bc -l | cut -c1-5) frames per second"
}
sleep 3
[ "${VIEW:-hud}" = arcade ] && { key v; sleep 1; }
measure title
key space; sleep 0.5; key space; sleep 1  # a game, the ball launched
measure playing
key p; sleep 1
measure paused
