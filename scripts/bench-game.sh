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
# What could not be measured is n/a, never a number, and a failure where it
# means the measurement failed (a game or a reference gone before it was
# read, no window, a reference that used no CPU, no frames in play); the
# intervals of a run with fewer than two frames (the title draws nothing new)
# are n/a too. Medians are of the runs that were measured.
# A benchmark or a game that ends with a signal or an error status, or a game
# that does not quit when asked, fails the script (after the summary), as
# does any measurement that failed.
#
# usage: scripts/bench-game.sh [BUILD_DIR]
#   env: SECONDS_PER_RUN (30), RUNS (3), MODES ("timer thread"),
#        PHASES ("title play"), SOUNDS ("dummy pulse"; also "none"),
#        BENCH_FAILURES (a file that each failure is added to, for
#        `make bench`)
set -eu
. "$(dirname "$0")/pulse-server.sh"
BENCH_NAME=bench-game
. "$(dirname "$0")/bench-lib.sh"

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

# Numbers only: what was not measured is "n/a" (older xprobes said -1).
numbers() { grep -E '^[0-9]+(\.[0-9]*)?$' || true; }
median() { numbers | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }
largest() { numbers | sort -g | tail -1 | awk '{ print } END { if (!NR) print "n/a" }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }
is_number() { [ -n "$(numbers <<<"$1")" ]; }
ratio() {  # a b -> a / b, or n/a
  if is_number "$1" && is_number "$2"; then awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
  else echo n/a; fi
}
unit() { if is_number "$1"; then echo "$1 $2"; else echo n/a; fi; }  # value unit
load() { cut -d' ' -f1 /proc/loadavg; }
TICK=$(getconf CLK_TCK)
cpu_ticks() { [ -n "$1" ] && awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || true; }  # nothing when gone
share() {  # ticks before, after, seconds -> % of one core, or n/a
  if [ -n "$1" ] && [ -n "$2" ]; then awk -v t="$TICK" -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.2f", 100 * (b - a) / t / s }'
  else echo n/a; fi
}
now() { date +%s.%N; }
# xprobe's line with what it could not measure as n/a, also from an older
# xprobe (-1 for a process gone, zeros for the intervals of under 2 frames).
honest() {
  awk '{ few = 0; for (i = 1; i < NF; ++i) if ($i == "frames") few = $(i + 1) < 2
         for (i = 1; i < NF; ++i) {
           if (($i == "cpu_pct" || $i == "rss_mb" || $i == "mapped_ms") && $(i + 1) < 0) $(i + 1) = "n/a"
           if (few && ($i == "mean" || $i == "median" || $i == "min" || $i == "max" || $i == "late")) $(i + 1) = "n/a"
         }
         print }'
}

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
  [ -n "$out" ] || out="mapped_ms n/a rss_mb n/a"
  echo "$label load $(load) $(honest <<<"$out")"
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
  local sound=$1 mode=$2 phase=$3 win t0 t1 ref0 ref1 srv0 srv1 watch watched=0 measured=no secs ref srv cpu status=0
  local what="zorvelo ($sound, $mode, $phase)"
  set_mode "$([ "$mode" = thread ] && echo 2 || echo 1)"
  use_sound "$sound"
  "$BIN/zorvelo" >"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  "$BIN/trivial_window" "$(reference "$mode" "$phase")" >/dev/null 2>&1 &
  REF_PID=$!
  win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -1) || true
  [ -n "$win" ] || failed "$what showed no window within 30 s"
  [ -z "$win" ] || timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 2
  if [ "$phase" = play ]; then
    xdotool key Return
    steer >/dev/null 2>&1 &
    STEER_PID=$!
    sleep 1
  fi
  t0=$(now); ref0=$(cpu_ticks "$REF_PID"); srv0=$(cpu_ticks "$PULSE_PID")
  watch=
  if [ -n "$win" ]; then
    watch=$("$BIN/xprobe" watch "$win" "$GAME_PID" "$SECS" 2>"$WORK/watch.log") && watched=1 ||
      failed "$what could not be watched: $(cat "$WORK/watch.log")"
  fi
  [ "$watched" = 1 ] || watch="frames n/a fps n/a interval_ms mean n/a median n/a min n/a max n/a late n/a cpu_pct n/a rss_mb n/a"
  watch=$(honest <<<"$watch")
  t1=$(now); ref1=$(cpu_ticks "$REF_PID"); srv1=$(cpu_ticks "$PULSE_PID")
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  cpu=$(field cpu_pct <<<"$watch")
  ref=n/a
  srv=n/a
  # A number that could not be read is a measurement that failed (a run
  # that was not watched has failed already); such a run is left out of the
  # medians.
  if [ "$watched" = 1 ]; then
    measured=yes
    is_number "$cpu" || { failed "$what: its CPU time could not be read (the game was gone)"; measured=no; }
    [ "$phase" != play ] || [ "$(field frames <<<"$watch")" -ge 2 ] ||
      { failed "$what: fewer than two frames in $SECS s of play"; measured=no; }
    ref=$(share "$ref0" "$ref1" "$secs")
    if ! is_number "$ref"; then
      failed "$what: the reference $(reference "$mode" "$phase") was gone before its CPU time was read"; measured=no
    elif [ "$(ratio 1 "$ref")" = n/a ]; then
      failed "$what: the reference $(reference "$mode" "$phase") used no CPU time"; measured=no
    fi
    if [ "$sound" = pulse ]; then
      srv=$(share "$srv0" "$srv1" "$secs")
      is_number "$srv" || { failed "$what: the sound server was gone before its CPU time was read"; measured=no; }
    fi
  fi
  echo "$watch ref_cpu_pct $ref server_cpu_pct $srv ratio $(ratio "$cpu" "$ref") load $(load) measured $measured"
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
    failed "$what: the game did not run in $mode mode (it reset the setting), so this run measured the other"
  if [ "$sound" = none ] && [ "$(grep -c . "$WORK/game.log")" != 1 ]; then
    echo "bench-game: without a sound device the game wrote more than its one line:" >&2
    cat "$WORK/game.log" >&2
  fi
}

# key -> the median (or the largest) of the runs that were measured
med() { grep ' measured yes$' "$WORK/watch" | field "$1" | median; }
most() { grep ' measured yes$' "$WORK/watch" | field "$1" | largest; }
summary=""
for sound in $SOUNDS; do
  for mode in $MODES; do
    for phase in $PHASES; do
      echo "== sound $sound, $mode mode, $phase, ${SECS} s, $RUNS runs"
      : >"$WORK/watch"
      for _ in $(seq "$RUNS"); do run_game "$sound" "$mode" "$phase" | tee -a "$WORK/watch"; done
      unmeasured=$(grep -c ' measured no$' "$WORK/watch" || true)
      summary+=$(printf '%-5s %-6s %-5s cpu %7s (ref %-9s %7s, %6s)  server %7s  fps %6s  interval mean %8s  worst %9s  late %4s  rss %7s  load %4s%s' \
        "$sound" "$mode" "$phase" "$(unit "$(med cpu_pct)" %)" "$(reference "$mode" "$phase")" "$(unit "$(med ref_cpu_pct)" %)" \
        "$(unit "$(med ratio)" x)" "$(unit "$(med server_cpu_pct)" %)" "$(med fps)" "$(unit "$(med mean)" ms)" \
        "$(unit "$(most max)" ms)" "$(med late)" "$(unit "$(med rss_mb)" MB)" "$(med load)" \
        "$([ "$unmeasured" = 0 ] || echo "  ($unmeasured of $RUNS runs not measured, left out)")")$'\n'
    done
  done
done

echo "== summary (medians of $RUNS runs, worst interval of all runs, of those measured; nproc $(nproc), load now $(cut -d' ' -f1-3 /proc/loadavg))"
started() { grep "^$1 " "$WORK/start" | field "$2" | median; }  # label key
menus_ms=$(started menus mapped_ms)
printf 'start   trivial %s, menus %s, rss trivial %s, menus %s\n' "$(unit "$(started trivial mapped_ms)" ms)" \
  "$(unit "$menus_ms" ms)" "$(unit "$(started trivial rss_mb)" MB)" "$(unit "$(started menus rss_mb)" MB)"
for sound in $SOUNDS; do
  game_ms=$(started "zorvelo-$sound" mapped_ms)
  printf 'start   zorvelo (sound %s) %s = %s menus, rss %s (3 s after start, at the title)\n' "$sound" \
    "$(unit "$game_ms" ms)" "$(unit "$(ratio "$game_ms" "$menus_ms")" x)" "$(unit "$(started "zorvelo-$sound" rss_mb)" MB)"
done
printf '%s' "$summary"
echo "n/a: not measured (failures below), or no such thing: intervals of under two frames (the title draws" \
  "nothing new), the server without one"
if [ -s "$WORK/failed" ]; then
  echo "bench-game: FAILED:" >&2
  cat "$WORK/failed" >&2
  exit 1
fi
