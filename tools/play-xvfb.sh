#!/usr/bin/env bash
# Plays the real game on a virtual X display the way a person would (keyboard and mouse through xdotool)
# and keeps screenshots of the moments worth looking at.
#   tools/play-xvfb.sh [OUT_DIR]     (after ./zk build; screenshots default to build/play)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZK_BUILD_DIR:-$root/build}
out=${1:-$build/play}
mkdir -p "$out"
. "$root/tools/xvfb-game.sh"
start_game 1600 1000 "$build/zenthrak"
xdotool windowmove "$win" 0 0
sleep 1

shot() { "$build/tools/xshot" "$out/$1.png" Zenthrak && echo "screenshot $out/$1.png"; }
key() { xdotool key --window "$win" "$@"; }
hold() { xdotool keydown --window "$win" "$1"; sleep "$2"; xdotool keyup --window "$win" "$1"; }

shot 01-title-hud
key v; sleep 0.8
shot 02-title-arcade
key space; sleep 1.2
shot 03-ready
key space; sleep 0.5
hold Left 0.6; hold Right 1.0
xdotool mousemove --window "$win" 700 500; sleep 0.3
xdotool mousemove --window "$win" 500 500; sleep 1.5
shot 04-play
key p; sleep 0.8
shot 05-paused
key p; sleep 0.5
key v; sleep 1.0
shot 06-play-hud
key v; sleep 0.5
# Stop defending: the balls drop until the game is over.
for i in $(seq 60); do
  sleep 1
  if [ $((i % 10)) -eq 0 ]; then shot "07-falling-$i"; fi
done
shot 08-over
key space; sleep 0.5
shot 09-after
echo "screenshots in $out"
