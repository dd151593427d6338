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
# output kept open all along, recorded the same way. Each run takes every
# build in turn, game then reference, so load falls on all alike.
#
# A recording is only worth what its clock is: one whose samples fell behind
# the clock (lost, or handed over late, as when the server falls behind real
# time under load) makes the run invalid. Its numbers are not shown; the run
# is done again, and fails the script when no try of it is valid.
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
#   env: SOUND_SECONDS (40), SOUND_RUNS (1), SOUND_TRIES (3: tries of a run
#        before it fails), SOUND_SERVER (own|running), SOUND_PROBE_VERBOSE
#        (one line per play), BENCH_FAILURES (a file that each failure is
#        added to, for `make bench`)
set -eu

HERE=$(cd "$(dirname "$0")/.." && pwd)
. "$HERE/scripts/pulse-server.sh"
BENCH_NAME=bench-sound
. "$HERE/scripts/bench-lib.sh"
[ $# -gt 0 ] || set -- build
SECS=${SOUND_SECONDS:-40}
RUNS=${SOUND_RUNS:-1}
TRIES=${SOUND_TRIES:-3}
if [ -z "${SOUND_SERVER:-}" ]; then
  command -v pulseaudio >/dev/null && SOUND_SERVER=own || SOUND_SERVER=running
fi

WORK=$(mktemp -d)
PULSE_PID=
MODULE=
REC_PID=
SUB_PID=
cleanup() {
  stop "$REC_PID"
  stop "$SUB_PID"
  [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null || true
  stop "$PULSE_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

command -v pactl >/dev/null || { failed "pactl is missing (scripts/install-deps.sh bench)"; exit 1; }
# The recorder and the reference come from the first build whose
# sound_probe checks its recordings against the clock (an older one does not).
PROBE=
for b in "$@"; do
  if [ -x "$b/bin/sound_probe" ] && grep -q behind_ms "$b/bin/sound_probe"; then
    PROBE=$(cd "$b/bin" && pwd)/sound_probe
    break
  fi
done
[ -n "$PROBE" ] || { failed "no build among $* has a bin/sound_probe that checks its recordings (make build)"; exit 1; }

export PULSE_SINK=zorvelo_bench PULSE_SOURCE=zorvelo_bench.monitor
if [ "$SOUND_SERVER" = own ]; then
  start_pulse "$WORK" "$PULSE_SINK" bench-sound
  export PULSE_SERVER="unix:$PULSE_SOCKET"
  pactl info >/dev/null 2>&1 || { failed "the sound server did not start"; cat "$WORK/pulse.log" >&2; exit 1; }
else
  pactl info >/dev/null 2>&1 || { failed "no sound server is running"; exit 1; }
  MODULE=$(pactl load-module module-null-sink sink_name=$PULSE_SINK)
  # SDL might otherwise talk to PipeWire directly, which does not read PULSE_SINK.
  export SDL_AUDIODRIVER=pulseaudio
fi
echo "== what the player hears: server $(pactl info | sed -n 's/^Server Name: //p'), ${SECS} s of play per run, $RUNS run(s), up to $TRIES tries each"

# sound_game for a build: its own, or one made here on its libraries.
driver() {  # build dir, index -> path
  local b=$1 out="$WORK/game$2" d
  if [ -x "$b/bin/sound_game" ]; then (cd "$b/bin" && echo "$(pwd)/sound_game"); return; fi
  d=$(cd "$b/bench/CMakeFiles/bench_GameBench.dir" 2>/dev/null && pwd) ||
    { failed "$b has neither bin/sound_game nor bench_GameBench to build one from"; return 1; }
  mkdir -p "$out"
  # shellcheck disable=SC2046
  c++ $(sed -n 's/^CXX_DEFINES = //p; s/^CXX_INCLUDES = //p; s/^CXX_FLAGS = //p' "$d/flags.make") \
    -I"$HERE/bench" -c "$HERE/bench/SoundGame.cpp" -o "$out/SoundGame.o" >&2
  (cd "$b/bench" && eval "$(sed -e "s|CMakeFiles/bench_GameBench.dir/GameBench.cpp.o|$out/SoundGame.o|" \
    -e "s|-o \.\./bin/bench_GameBench|-o $out/sound_game|" "$d/link.txt")") >&2
  ln -s "$(cd "$b/bin" && pwd)/Resources" "$out/Resources"
  echo "$out/sound_game"
}

# Runs a command with the sink recorded and its new streams counted, then
# measures its plays file: the probe's line and "streams N" go to
# $WORK/line. Run in this shell, not in $(...), so that cleanup sees the
# recorder.
measure() {  # what plays command...
  local what=$1 plays=$2 status
  shift 2
  pactl subscribe >"$WORK/events" 2>&1 &
  SUB_PID=$!
  : >"$WORK/rec.out"
  "$PROBE" record "$WORK/rec" >"$WORK/rec.out" 2>"$WORK/rec.log" &
  REC_PID=$!
  # It says "recording" once samples come in, which may take a server a
  # second or two (it gives up after 20 s).
  for _ in $(seq 250); do
    grep -q recording "$WORK/rec.out" && break
    kill -0 "$REC_PID" 2>/dev/null || break
    sleep 0.1
  done
  grep -q recording "$WORK/rec.out" || { failed "the recorder did not start: $(tr '\n' ' ' <"$WORK/rec.log")"; exit 1; }
  sleep 0.5
  status=0
  "$@" 2>"$WORK/cmd.log" || status=$?
  sleep 0.5
  kill -INT "$REC_PID"
  wait "$REC_PID" || { failed "the recorder failed: $(tr '\n' ' ' <"$WORK/rec.log")"; exit 1; }
  REC_PID=
  stop "$SUB_PID"
  SUB_PID=
  if [ "$status" -ne 0 ]; then
    failed "$what ended with $(status_text "$status")"
    cat "$WORK/cmd.log" >&2
  fi
  echo "$("$PROBE" delays "$plays" "$WORK/rec") streams $(grep -c "'new' on sink-input" "$WORK/events" || true)" >"$WORK/line"
}

field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }

# Each build's game program and name, made before the runs.
BUILDS=("$@")
GAMES=()
NAMES=()
for i in "${!BUILDS[@]}"; do
  b=${BUILDS[$i]}
  GAMES[i]=$(driver "$b" "$i") || exit 1
  NAMES[i]=$b
  rev=$(git -C "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$b/CMakeCache.txt" 2>/dev/null)" rev-parse --short HEAD 2>/dev/null) &&
    NAMES[i]="$b ($rev)"
done

# Why a measurement's recording cannot be trusted, if it cannot.
invalid() {  # what line
  case $(field valid <<<"$2") in
    yes) ;;
    no) echo "the $1's recording fell $(field behind_ms <<<"$2") ms behind the clock $(field behind_at_s <<<"$2") s in (samples lost or late); " ;;
    *) echo "the $1 was not measured; " ;;
  esac
}

# The runs: each build in turn within a run, and for each its game, then
# the reference at the same moments, so that load comes to all alike. A run
# whose recordings fell behind is done again; its numbers are never shown.
summary=""
for run in $(seq "$RUNS"); do
  for i in "${!BUILDS[@]}"; do
    name=${NAMES[$i]}
    for try in $(seq "$TRIES"); do
      echo "== $name, run $run$([ "$try" -gt 1 ] && echo ", try $try of $TRIES")"
      measure "sound_game of $name" "$WORK/plays" "${GAMES[$i]}" "$SECS" "$WORK/plays"
      line=$(<"$WORK/line")
      echo "game       $line"
      measure "the reference" "$WORK/refplays" "$PROBE" play "$WORK/plays" "$WORK/refplays"
      ref=$(<"$WORK/line")
      echo "reference  $ref"
      why=$(invalid game "$line")$(invalid reference "$ref")
      why=${why%; }
      [ -z "$why" ] && break
      echo "invalid, not counted: $why"
    done
    if [ -n "$why" ]; then
      failed "$name, run $run: no valid recording in $TRIES tries; the last: $why"
      summary+=$(printf '%-32s run %s invalid: %s' "$name" "$run" "$why")$'\n'
      continue
    fi
    [ "$(field plays <<<"$line")" != 0 ] || failed "$name, run $run: the game played no sound in $SECS s"
    summary+=$(printf '%-32s run %s game: median %6s  worst %7s ms  over 0.1 s %3s of %3s  lost %2s  streams %3s | one open output: median %6s  worst %7s ms  over 0.1 s %3s  lost %2s  streams %s%s' \
      "$name" "$run" "$(field median <<<"$line")" "$(field worst <<<"$line")" "$(field over_100ms <<<"$line")" \
      "$(field plays <<<"$line")" "$(field lost <<<"$line")" "$(field streams <<<"$line")" \
      "$(field median <<<"$ref")" "$(field worst <<<"$ref")" "$(field over_100ms <<<"$ref")" \
      "$(field lost <<<"$ref")" "$(field streams <<<"$ref")" \
      "$([ "$try" -gt 1 ] && echo "  (valid on try $try)")")$'\n'
  done
done
echo "== summary: play to first sample at the sink, per run (load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s' "$summary"
if [ -s "$WORK/failed" ]; then
  echo "bench-sound: FAILED:" >&2
  cat "$WORK/failed" >&2
  exit 1
fi
