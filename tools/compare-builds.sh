#!/usr/bin/env bash
# Whether two builds draw the same pictures, byte for byte, and which is faster on the same frames.
#   tools/compare-builds.sh OLD_BUILD NEW_BUILD [DPR] [VIEWS] [ROUNDS]
# Both builds play the busy scripts of VIEWS (default "hud arcade") with one seed at DPR (default 2).
# Every 25 frames up to 900 they write the game, fx and orbit layers and the composed frame, which are
# compared file by file. Then each build plays the whole script ROUNDS times (default 2) with --profile,
# alternately, since this machine's speed drifts; render's median, p95 and maximum are printed. The
# planet is off so that its software renderer does not take the cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "${1:?usage: tools/compare-builds.sh OLD_BUILD NEW_BUILD [DPR] [VIEWS] [ROUNDS]}")
new=$(realpath "${2:?usage: tools/compare-builds.sh OLD_BUILD NEW_BUILD [DPR] [VIEWS] [ROUNDS]}")
dpr=${3:-2} views=${4:-"hud arcade"} rounds=${5:-2}
export __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for view in $views; do
  script=$root/tools/scripts/$view-busy.txt
  for side in old new; do
    out=$work/$view-$side
    mkdir -p "$out"
    { grep -v '^#' "$script"
      for f in $(seq 25 25 900); do
        ms=$((f * 1000 / 60))
        for layer in game fx orbit; do echo "$ms layer $layer $out/$layer-$f.png"; done
        echo "$ms png $out/all-$f.png"
      done
    } | sort -s -n -k1,1 >"$work/$view-$side.txt"
    (cd "$work" && "${!side}/zenthrak-headless" run --frames 901 --dpr "$dpr" --seed 7 \
      --script "$work/$view-$side.txt" --store "$work/store-$view-$side" >/dev/null)
  done
  n=0 differ=0
  for f in "$work/$view-old"/*.png; do
    n=$((n + 1))
    cmp -s "$f" "$work/$view-new/$(basename "$f")" || { differ=$((differ + 1)); echo "differs: $view $(basename "$f")"; }
  done
  echo "$view at $dpr: $n images, $differ differ"
  [ "$differ" -eq 0 ] || status=1
  for r in $(seq "$rounds"); do
    for side in old new; do
      line=$(cd "$work" && "${!side}/zenthrak-headless" run --frames 1800 --profile --seed 7 --dpr "$dpr" \
        --script "$script" --store "$work/store-$view-$side" | grep '^render')
      echo "  $side $line"
    done
  done
done
exit $status
