#!/bin/bash
# What the player hears (part of `make bench`): for each build, a scripted
# game in real time (bin/sound_game: the game's field, sound player and audio
# output, unsteered, a new game two seconds after one ends) plays into a null
# sink of a sound server while bin/sound_probe records the sink's monitor.
# Every audible effect is played as a marker tone of its own length and
# pitch, so each play is found in the recording: its delay from the play to
# its first samples at the sink (median, worst, how many over 0.1 s, lost),
# and the sound streams the server saw (new sink inputs). Then, as the
# reference, sound_probe plays the same tones at the same moments with one
# output kept open all along, recorded the same way.
#
# A build without sound_game (an older one) gets one made here from this
# tree's bench/SoundGame.cpp with that build's own compile and link lines,
# so older builds can be measured beside this one in the same run.
#
# The server: a PulseAudio of our own with a null sink when `pulseaudio` is
# installed; else (SOUND_SERVER=running, e.g. pipewire-pulse) the running
# server, given a null sink of its own for the run, reached through its
# PulseAudio interface.
#
# usage: scripts/bench-sound.sh [BUILD_DIR...]    (default: build)
#   env: SOUND_SECONDS (40), SOUND_RUNS (1), SOUND_SERVER (own|running),
#        SOUND_PROBE_VERBOSE (one line per play)
set -eu

HERE=$(cd "$(dirname "$0")/.." && pwd)
. "$HERE/scripts/pulse-server.sh"
[ $# -gt 0 ] || set -- build
SECS=${SOUND_SECONDS:-40}
RUNS=${SOUND_RUNS:-1}
if [ -z "${SOUND_SERVER:-}" ]; then
  command -v pulseaudio >/dev/null && SOUND_SERVER=own || SOUND_SERVER=running
fi
command -v pactl >/dev/null || { echo "bench-sound: pactl is missing (scripts/install-deps.sh bench)" >&2; exit 1; }

# The recorder and the reference come from the first build that has them.
PROBE=
for b in "$@"; do [ -x "$b/bin/sound_probe" ] && { PROBE=$(cd "$b/bin" && pwd)/sound_probe; break; }; done
[ -n "$PROBE" ] || { echo "bench-sound: no build among $* has bin/sound_probe (make build)" >&2; exit 1; }

WORK=$(mktemp -d)
PULSE_PID=
MODULE=
REC_PID=
SUB_PID=
stop() {  # pid: ends it and waits for it
  [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$REC_PID"
  stop "$SUB_PID"
  [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null || true
  stop "$PULSE_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

export PULSE_SINK=zorvelo_bench PULSE_SOURCE=zorvelo_bench.monitor
if [ "$SOUND_SERVER" = own ]; then
  start_pulse "$WORK" "$PULSE_SINK" bench-sound
  export PULSE_SERVER="unix:$PULSE_SOCKET"
  pactl info >/dev/null 2>&1 || { echo "bench-sound: the sound server did not start" >&2; cat "$WORK/pulse.log" >&2; exit 1; }
else
  pactl info >/dev/null 2>&1 || { echo "bench-sound: no sound server is running" >&2; exit 1; }
  MODULE=$(pactl load-module module-null-sink sink_name=$PULSE_SINK)
  # SDL might otherwise talk to PipeWire directly, which does not read PULSE_SINK.
  export SDL_AUDIODRIVER=pulseaudio
fi
echo "== what the player hears: server $(pactl info | sed -n 's/^Server Name: //p'), ${SECS} s of play per run, $RUNS run(s)"

# sound_game for a build: its own, or one made here on its libraries.
driver() {  # build dir, index -> path
  local b=$1 out="$WORK/game$2" d
  if [ -x "$b/bin/sound_game" ]; then (cd "$b/bin" && echo "$(pwd)/sound_game"); return; fi
  d=$(cd "$b/bench/CMakeFiles/bench_GameBench.dir" 2>/dev/null && pwd) ||
    { echo "bench-sound: $b has neither bin/sound_game nor bench_GameBench to build one from" >&2; return 1; }
  mkdir -p "$out"
  # shellcheck disable=SC2046
  c++ $(sed -n 's/^CXX_DEFINES = //p; s/^CXX_INCLUDES = //p; s/^CXX_FLAGS = //p' "$d/flags.make") \
    -I"$HERE/bench" -c "$HERE/bench/SoundGame.cpp" -o "$out/SoundGame.o" >&2
  (cd "$b/bench" && eval "$(sed -e "s|CMakeFiles/bench_GameBench.dir/GameBench.cpp.o|$out/SoundGame.o|" \
    -e "s|-o \.\./bin/bench_GameBench|-o $out/sound_game|" "$d/link.txt")") >&2
  ln -s "$(cd "$b/bin" && pwd)/Resources" "$out/Resources"
  echo "$out/sound_game"
}

# Runs a command with the sink recorded and its new streams counted; its
# plays file is then measured. -> "<delays line> streams N"
measured() {  # plays file, command...
  local plays=$1 status
  shift
  pactl subscribe >"$WORK/events" 2>&1 &
  SUB_PID=$!
  "$PROBE" record "$WORK/rec" >"$WORK/rec.out" 2>"$WORK/rec.log" &
  REC_PID=$!
  for _ in $(seq 100); do grep -q recording "$WORK/rec.out" 2>/dev/null && break; sleep 0.05; done
  grep -q recording "$WORK/rec.out" || { echo "bench-sound: the recorder did not start:" >&2; cat "$WORK/rec.log" >&2; exit 1; }
  sleep 0.5
  status=0
  "$@" 2>"$WORK/cmd.log" || status=$?
  sleep 0.5
  kill -INT "$REC_PID"
  wait "$REC_PID" || { echo "bench-sound: the recorder failed:" >&2; cat "$WORK/rec.log" >&2; exit 1; }
  REC_PID=
  stop "$SUB_PID"
  SUB_PID=
  if [ "$status" -ne 0 ]; then
    if [ "$status" -gt 128 ]; then
      echo "$1 ended with signal $((status - 128)) ($(kill -l $((status - 128))))" >>"$WORK/failed"
    else
      echo "$1 ended with status $status" >>"$WORK/failed"
    fi
    echo "bench-sound: $* ended with status $status" >&2
    cat "$WORK/cmd.log" >&2
  fi
  echo "$("$PROBE" delays "$plays" "$WORK/rec") streams $(grep -c "'new' on sink-input" "$WORK/events" || true)"
}

field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }

summary=""
i=0
for b in "$@"; do
  i=$((i + 1))
  game=$(driver "$b" "$i")
  name="$b"
  rev=$(git -C "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$b/CMakeCache.txt" 2>/dev/null)" rev-parse --short HEAD 2>/dev/null) &&
    name="$b ($rev)"
  for run in $(seq "$RUNS"); do
    echo "== $name, run $run"
    line=$(measured "$WORK/plays" "$game" "$SECS" "$WORK/plays")
    echo "game       $line"
    ref=$(measured "$WORK/refplays" "$PROBE" play "$WORK/plays" "$WORK/refplays")
    echo "reference  $ref"
    summary+=$(printf '%-32s game: median %6s  worst %7s ms  over 0.1 s %3s of %3s  lost %2s  streams %3s | one open output: median %6s  worst %7s ms  over 0.1 s %3s  streams %s' \
      "$name" "$(field median <<<"$line")" "$(field worst <<<"$line")" "$(field over_100ms <<<"$line")" \
      "$(field plays <<<"$line")" "$(field lost <<<"$line")" "$(field streams <<<"$line")" \
      "$(field median <<<"$ref")" "$(field worst <<<"$ref")" "$(field over_100ms <<<"$ref")" \
      "$(field streams <<<"$ref")")$'\n'
  done
done
echo "== summary: play to first sample at the sink, per run (load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s' "$summary"
if [ -s "$WORK/failed" ]; then
  echo "bench-sound: FAILED:" >&2
  cat "$WORK/failed" >&2
  exit 1
fi
