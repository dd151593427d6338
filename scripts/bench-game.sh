#!/bin/bash
# The real game under Xvfb, measured from outside (part of `make bench`):
# - start to mapped window and resident memory, beside a bare Qt window of the
#   same size and a window with the game's menus (bin/trivial_window);
# - the cost of a tick (in play and at the title), of a frame on the screen
#   (repaint and flush to the X server) and of a plain copy of the background
#   (bench_GameBench under Xvfb);
# - for each sound setup, each timing mode (timer, 高速処理) and each phase
#   (the title; play, started with Return, the ring steered all the while and
#   a game that ends started again at once): SECONDS of frames counted through
#   X DAMAGE and their intervals, the CPU share of one core (from
#   /proc/<pid>/stat) of the game, of a reference running beside it (at the
#   title in timer mode a window with the game's menus and an 11 ms timer; in
#   play in timer mode the same window repainting 350x350 every 33 ms; in the
#   high-speed mode a bare window with a 1 ms timer) and their ratio in each
#   run, of the sound server, resident memory, and the load average.
# Sound setups: dummy (SDL's dummy driver), pulse (a PulseAudio server of its
# own with a null sink, suspended when idle as a desktop's, started here and
# stopped at the end), none (no sound
# device at all: no server, and no ALSA card).
# The summary gives medians of RUNS runs (the ratio too is the median of the
# runs' ratios), and the worst interval of all runs.
# A benchmark or a game that ends with a signal or an error status, or a game
# that does not quit when asked, fails the script (after the summary).
#
# usage: scripts/bench-game.sh [BUILD_DIR]
#   env: SECONDS_PER_RUN (30), RUNS (3), MODES ("timer thread"),
#        PHASES ("title play"), SOUNDS ("dummy pulse"; also "none")
set -eu
. "$(dirname "$0")/pulse-server.sh"

BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
SECS=${SECONDS_PER_RUN:-30}
RUNS=${RUNS:-3}
MODES=${MODES:-timer thread}
PHASES=${PHASES:-title play}
SOUNDS=${SOUNDS:-dummy pulse}

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "bench-game: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
case " $SOUNDS " in *" pulse "*)
  command -v pulseaudio >/dev/null || { echo "bench-game: pulseaudio is missing (scripts/install-deps.sh bench)" >&2; exit 1; } ;;
esac

WORK=$(mktemp -d)
XVFB_PID=
GAME_PID=
STEER_PID=
REF_PID=
PULSE_PID=
stop() {  # pid: ends it and waits for it
  [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true
}
failed() {  # what went wrong: said now, and again at the end
  echo "bench-game: $*" >&2
  echo "$*" >>"$WORK/failed"
}
status_text() {  # exit status -> words
  if [ "$1" -gt 128 ]; then echo "signal $(($1 - 128)) ($(kill -l $(($1 - 128))))"; else echo "status $1"; fi
}
cleanup() {
  stop "$STEER_PID"
  stop "$GAME_PID"
  stop "$REF_PID"
  stop "$PULSE_PID"
  stop "$XVFB_PID"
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
# As a desktop session has it (Qt asks for it).
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM


# The game's environment for a sound setup.
use_sound() {
  unset SDL_AUDIODRIVER PULSE_SERVER ALSA_CONFIG_PATH
  case $1 in
    dummy) export SDL_AUDIODRIVER=dummy ;;
    pulse) export PULSE_SERVER="unix:$WORK/pulse/run/native" ;;
    none)  export PULSE_SERVER="unix:$WORK/no-server"
           # A machine with a sound card is given a configuration whose
           # default device is a card it does not have.
           if grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
             printf 'pcm.!default { type hw card "BenchNoSuchCard" }\n' >"$WORK/asound.conf"
             export ALSA_CONFIG_PATH="$WORK/asound.conf"
           fi ;;
    *) echo "bench-game: unknown sound setup $1" >&2; exit 1 ;;
  esac
}

# Started here, not in the pipelines below: those run in subshells.
case " $SOUNDS " in *" pulse "*) start_pulse "$WORK" bench bench-game ;; esac

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
largest() { sort -g | tail -1 | awk '{ print } END { if (!NR) print "-" }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
load() { cut -d' ' -f1 /proc/loadavg; }
TICK=$(getconf CLK_TCK)
cpu_ticks() { [ -n "$1" ] && awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
now() { date +%s.%N; }

echo "== cost of a tick, of a frame on the screen and of a copy of the background (under Xvfb)"
status=0
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$BIN/bench_GameBench" --benchmark_filter='BackgroundCopy|GameTick|TitleTick|FrameOnScreen' \
  >"$WORK/gamebench" 2>"$WORK/gamebench.log" || status=$?
grep -E '^(BM_|Benchmark|-)' "$WORK/gamebench" || true
[ "$status" -eq 0 ] || { failed "bench_GameBench under Xvfb ended with $(status_text "$status")"; cat "$WORK/gamebench.log" >&2; }

probe_start() {  # label command... -> "label load L mapped_ms M rss_mb R"
  local label=$1 out status=0
  shift
  out=$("$BIN/xprobe" start 3 -- "$@" 2>"$WORK/start.log") || status=$?
  echo "$label load $(load) $out"
  [ "$status" -eq 0 ] || { failed "$label at its start: $(cat "$WORK/start.log")"; cat "$WORK/start.log" >&2; }
}

echo "== start to mapped window (ms) and resident memory 3 s later (MB), $RUNS runs each"
: >"$WORK/start"
for _ in $(seq "$RUNS"); do
  for sound in $SOUNDS; do
    use_sound "$sound"
    probe_start "zorvelo-$sound" "$BIN/zorvelo"
  done | tee -a "$WORK/start"
  unset SDL_AUDIODRIVER PULSE_SERVER ALSA_CONFIG_PATH
  { probe_start trivial "$BIN/trivial_window"
    probe_start menus "$BIN/trivial_window" --menus; } | tee -a "$WORK/start"
done

# The settings file: "00" and the data string, whose 18th character is the
# timing mode (1 timer, 2 高速処理). The first start above made the file with
# its type and creator codes; only its contents change here.
PREFS="$XDG_CONFIG_HOME/Zorveloの設定"
set_mode() {
  [ -f "$PREFS" ] || { echo "bench-game: the game made no settings file" >&2; exit 1; }
  printf '0011231241251260000%s' "$1" >"$PREFS"
}

# Holds the arrow keys in turn so that the ring keeps moving, and presses
# Return now and then: it starts the next game as soon as one has ended,
# and does nothing during play.
steer() {
  while :; do
    for key in Left Up Right Down; do
      xdotool keydown $key; sleep 0.35; xdotool key Return; sleep 0.35; xdotool keyup $key
    done
  done
}

# The reference beside the game: what its mode and phase need at the least.
reference() {  # mode phase
  case $1/$2 in
    thread/*) echo --timer1 ;;
    */play) echo --repaint ;;
    *) echo --menus ;;
  esac
}

run_game() {  # sound mode phase -> one line: xprobe watch, then the others' CPU, the ratio and the load
  local sound=$1 mode=$2 phase=$3 win t0 t1 ref0 ref1 srv0 srv1 watch status=0
  set_mode "$([ "$mode" = thread ] && echo 2 || echo 1)"
  use_sound "$sound"
  "$BIN/zorvelo" >"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  "$BIN/trivial_window" "$(reference "$mode" "$phase")" >/dev/null 2>&1 &
  REF_PID=$!
  win=$(xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 2
  if [ "$phase" = play ]; then
    xdotool key Return
    steer >/dev/null 2>&1 &
    STEER_PID=$!
    sleep 1
  fi
  t0=$(now); ref0=$(cpu_ticks "$REF_PID"); srv0=$(cpu_ticks "$PULSE_PID")
  watch=$("$BIN/xprobe" watch "$win" "$GAME_PID" "$SECS")
  t1=$(now); ref1=$(cpu_ticks "$REF_PID"); srv1=$(cpu_ticks "$PULSE_PID")
  ref=$(awk -v t="$TICK" -v t0="$t0" -v t1="$t1" -v r0="$ref0" -v r1="$ref1" 'BEGIN { printf "%.2f", 100 * (r1 - r0) / t / (t1 - t0) }')
  echo "$watch $(awk -v t="$TICK" -v t0="$t0" -v t1="$t1" -v r="$ref" \
    -v p0="$srv0" -v p1="$srv1" -v srv="$([ "$sound" = pulse ] && echo 1 || echo 0)" \
    'BEGIN { s = t1 - t0; printf "ref_cpu_pct %.2f server_cpu_pct %s", r, srv ? sprintf("%.2f", 100 * (p1 - p0) / t / s) : "-" }') ratio $(ratio "$(field cpu_pct <<<"$watch")" "$ref") load $(load)"
  if [ -n "$STEER_PID" ]; then
    stop "$STEER_PID"
    STEER_PID=
    for key in Left Up Right Down; do xdotool keyup $key; done
  fi
  # The game quits on SIGTERM as on its Quit item: anything else is a failure.
  if kill -0 "$GAME_PID" 2>/dev/null; then
    kill "$GAME_PID"
    for _ in $(seq 50); do kill -0 "$GAME_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$GAME_PID" 2>/dev/null && { failed "zorvelo ($sound, $mode, $phase) did not quit within 5 s"; kill -KILL "$GAME_PID"; }
  else
    failed "zorvelo ($sound, $mode, $phase) ended by itself during the run"
  fi
  wait "$GAME_PID" || status=$?
  GAME_PID=
  [ "$status" -eq 0 ] || { failed "zorvelo ($sound, $mode, $phase) ended with $(status_text "$status")"; cat "$WORK/game.log" >&2; }
  stop "$REF_PID"
  REF_PID=
  # The game keeps a mode it understood; anything else it would have reset.
  [ "$(head -c 20 "$PREFS" | tail -c 1)" = "$([ "$mode" = thread ] && echo 2 || echo 1)" ] ||
    echo "bench-game: the game did not run in $mode mode" >&2
  if [ "$sound" = none ] && [ "$(grep -c . "$WORK/game.log")" != 1 ]; then
    echo "bench-game: without a sound device the game wrote more than its one line:" >&2
    cat "$WORK/game.log" >&2
  fi
}

summary=""
for sound in $SOUNDS; do
  for mode in $MODES; do
    for phase in $PHASES; do
      echo "== sound $sound, $mode mode, $phase, ${SECS} s, $RUNS runs"
      : >"$WORK/watch"
      for _ in $(seq "$RUNS"); do run_game "$sound" "$mode" "$phase" | tee -a "$WORK/watch"; done
      cpu=$(field cpu_pct <"$WORK/watch" | median)
      ref=$(field ref_cpu_pct <"$WORK/watch" | median)
      summary+=$(printf '%-5s %-6s %-5s cpu %5s %% (ref %-9s %5s %%, %5s x)  server %5s %%  fps %6s  interval mean %6s  worst %7s ms  late %4s  rss %5s MB  load %s' \
        "$sound" "$mode" "$phase" "$cpu" "$(reference "$mode" "$phase")" "$ref" "$(field ratio <"$WORK/watch" | median)" "$(field server_cpu_pct <"$WORK/watch" | median)" \
        "$(field fps <"$WORK/watch" | median)" "$(field mean <"$WORK/watch" | median)" \
        "$(field max <"$WORK/watch" | largest)" "$(field late <"$WORK/watch" | median)" \
        "$(field rss_mb <"$WORK/watch" | median)" "$(field load <"$WORK/watch" | median)")$'\n'
    done
  done
done

echo "== summary (medians of $RUNS runs, worst interval of all runs; nproc $(nproc), load now $(cut -d' ' -f1-3 /proc/loadavg))"
menus_ms=$(grep '^menus ' "$WORK/start" | field mapped_ms | median)
printf 'start   trivial %s ms, menus %s ms, rss trivial %s MB, menus %s MB\n' \
  "$(grep '^trivial ' "$WORK/start" | field mapped_ms | median)" "$menus_ms" \
  "$(grep '^trivial ' "$WORK/start" | field rss_mb | median)" "$(grep '^menus ' "$WORK/start" | field rss_mb | median)"
for sound in $SOUNDS; do
  game_ms=$(grep "^zorvelo-$sound " "$WORK/start" | field mapped_ms | median)
  printf 'start   zorvelo (sound %s) %s ms = %s x menus, rss %s MB (3 s after start, at the title)\n' "$sound" \
    "$game_ms" "$(ratio "$game_ms" "$menus_ms")" "$(grep "^zorvelo-$sound " "$WORK/start" | field rss_mb | median)"
done
printf '%s' "$summary"
if [ -s "$WORK/failed" ]; then
  echo "bench-game: FAILED:" >&2
  cat "$WORK/failed" >&2
  exit 1
fi
