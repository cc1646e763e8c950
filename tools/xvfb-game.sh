# Sourced by the tools that run the real game on a virtual X display.
#   start_game SCREEN_W SCREEN_H [VAR=VALUE ...] BINARY
# starts Xvfb on a free-looking display, then the game with a private store, SDL's dummy audio and the
# given variables, and waits for its window. Sets DISPLAY, game (the pid) and win (the window id);
# everything goes on exit.
start_game() {
  local sw=$1 sh=$2; shift 2
  store=$(mktemp -d)
  export DISPLAY=:$((90 + RANDOM % 300))
  Xvfb "$DISPLAY" -screen 0 "${sw}x${sh}x24" >/dev/null 2>&1 &
  xvfb=$!
  game=""
  trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$store"' EXIT
  sleep 1
  env XDG_CONFIG_HOME="$store" SDL_AUDIODRIVER=dummy "$@" &
  game=$!
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --name '^Zenthrak$' 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no game window"; exit 1; }
}
