#!/usr/bin/env bash
# CPU use of the real window under Xvfb, in cores (CPU seconds per wall second of the game's process),
# on the title screen, while playing and while paused, SECONDS each (default 20).
#   tools/window-cpu.sh [BINARY] [WIDTH HEIGHT] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/zenthrak}
width=${2:-1200} height=${3:-800} secs=${4:-20}
store=$(mktemp -d)
display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 $((width + 100))x$((height + 100))x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
game=""
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$store"' EXIT
sleep 1
XDG_CONFIG_HOME=$store SDL_AUDIODRIVER=dummy "$bin" &
game=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --name '^Zenthrak$' 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no game window"; exit 1; }
xdotool windowsize "$win" "$width" "$height"
key() { xdotool key --window "$win" "$@"; }
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
measure() {
  local t0 c0 t1 c1
  t0=$(date +%s.%N) c0=$(ticks)
  sleep "$secs"
  t1=$(date +%s.%N) c1=$(ticks)
  echo "$1: $(echo "($c1 - $c0) / $(getconf CLK_TCK) / ($t1 - $t0)" | bc -l | cut -c1-5) cores"
}
sleep 3
measure title
key space; sleep 0.5; key space; sleep 1  # a game, the ball launched
measure playing
key p; sleep 1
measure paused
