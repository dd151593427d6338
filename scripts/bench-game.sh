#!/bin/bash
# The real game under Xvfb, measured from outside (part of `make bench`):
# - start to mapped window and resident memory, beside a plain Qt window of
#   the same size (bin/trivial_window);
# - for each timing mode (timer, 高速処理), SECONDS at the title and
#   SECONDS in play (started with Return, the ring steered all the while):
#   frames counted through X DAMAGE and their intervals, CPU share of one
#   core from /proc/<pid>/stat, resident memory.
# Every figure is taken RUNS times; the summary gives the median.
#
# usage: scripts/bench-game.sh [BUILD_DIR]
#   env: SECONDS_PER_RUN (30), RUNS (3), MODES ("timer thread"), PHASES ("title play")
set -eu

BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
SECS=${SECONDS_PER_RUN:-30}
RUNS=${RUNS:-3}
MODES=${MODES:-timer thread}
PHASES=${PHASES:-title play}

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "bench-game: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=
GAME_PID=
STEER_PID=
cleanup() {
  [ -n "$STEER_PID" ] && kill "$STEER_PID" 2>/dev/null || true
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own, no window manager.
for n in $(seq 90 120); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { DISPLAY_NUM=$n; break; }
done
Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME"
unset QT_QPA_PLATFORM

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }

echo "== start to mapped window (ms) and resident memory 3 s later (MB), $RUNS runs each"
: >"$WORK/start-game"
: >"$WORK/start-trivial"
for _ in $(seq "$RUNS"); do
  "$BIN/xprobe" start 3 -- "$BIN/zorvelo" 2>/dev/null | tee -a "$WORK/start-game" | sed 's/^/zorvelo         /'
  "$BIN/xprobe" start 3 -- "$BIN/trivial_window" 2>/dev/null | tee -a "$WORK/start-trivial" | sed 's/^/trivial_window  /'
done
game_ms=$(field mapped_ms <"$WORK/start-game" | median)
trivial_ms=$(field mapped_ms <"$WORK/start-trivial" | median)
game_rss=$(field rss_mb <"$WORK/start-game" | median)
trivial_rss=$(field rss_mb <"$WORK/start-trivial" | median)

# The settings file: "00" and the data string, whose 18th character is the
# timing mode (1 timer, 2 高速処理). The first start above made the file with
# its type and creator codes; only its contents change here.
PREFS="$XDG_CONFIG_HOME/Zorveloの設定"
set_mode() {
  [ -f "$PREFS" ] || { echo "bench-game: the game made no settings file" >&2; exit 1; }
  printf '0011231241251260000%s' "$1" >"$PREFS"
}

# Holds the arrow keys in turn so that the ring keeps moving.
steer() {
  while :; do
    for key in Left Up Right Down; do
      xdotool keydown $key; sleep 0.7; xdotool keyup $key
    done
  done
}

run_game() {  # mode phase -> one xprobe watch line
  local mode=$1 phase=$2 win
  set_mode "$([ "$mode" = thread ] && echo 2 || echo 1)"
  "$BIN/zorvelo" >"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  win=$(xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 2
  if [ "$phase" = play ]; then
    xdotool key Return
    steer >/dev/null 2>&1 &
    STEER_PID=$!
    sleep 1
  fi
  "$BIN/xprobe" watch "$win" "$GAME_PID" "$SECS"
  if [ -n "$STEER_PID" ]; then
    kill "$STEER_PID" 2>/dev/null; wait "$STEER_PID" 2>/dev/null || true
    STEER_PID=
    for key in Left Up Right Down; do xdotool keyup $key; done
  fi
  kill "$GAME_PID"; wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=
  # The game keeps a mode it understood; anything else it would have reset.
  [ "$(head -c 20 "$PREFS" | tail -c 1)" = "$([ "$mode" = thread ] && echo 2 || echo 1)" ] ||
    echo "bench-game: the game did not run in $mode mode" >&2
}

summary=""
for mode in $MODES; do
  for phase in $PHASES; do
    echo "== $mode mode, $phase, ${SECS} s, $RUNS runs"
    : >"$WORK/watch"
    for _ in $(seq "$RUNS"); do run_game "$mode" "$phase" | tee -a "$WORK/watch"; done
    summary+=$(printf '%-7s %-6s cpu %6s %%  fps %6s  interval mean %6s ms  max %7s ms  rss %5s MB' \
      "$mode" "$phase" "$(field cpu_pct <"$WORK/watch" | median)" "$(field fps <"$WORK/watch" | median)" \
      "$(field mean <"$WORK/watch" | median)" "$(field max <"$WORK/watch" | median)" \
      "$(field rss_mb <"$WORK/watch" | median)")$'\n'
  done
done

echo "== summary (medians of $RUNS runs; nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
printf 'start   zorvelo %s ms / trivial %s ms = %s x\n' "$game_ms" "$trivial_ms" \
  "$(awk -v a="$game_ms" -v b="$trivial_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
printf 'rss     zorvelo %s MB / trivial %s MB (3 s after start, at the title)\n' "$game_rss" "$trivial_rss"
printf '%s' "$summary"
