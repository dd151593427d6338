#!/bin/bash
# The X server killed while the game starts, many times over: each trial
# starts an Xvfb of its own, starts the game on it and kills the server after
# a random delay of 0-2 s, half of the trials spread evenly and half close
# to the moment the window maps (measured first under the same load). Core
# dumps are on and land in the trial's own folder.
#
# A trial passes when the game ends by itself with status 1, no signal, no
# core, no hang, and the settings file it was given is still there,
# unchanged, with no second file beside it.
#
# usage: scripts/display-loss-trials.sh [TRIALS] [PARALLEL] [BUILD_DIR]
#   env: PROGRAM (BUILD_DIR/bin/zorvelo), DISPLAY_BASE (1700),
#        KEEP (folder to keep the trials' folders and results in),
#        AROUND_MS and WIDTH_MS (the dense half: the measured map time, 300)
set -u

TRIALS=${1:-1000}
PARALLEL=${2:-$(nproc)}
BUILD=${3:-build}
PROGRAM=${PROGRAM:-$BUILD/bin/zorvelo}
PROGRAM=$(realpath "$PROGRAM")
BASE=${DISPLAY_BASE:-1700}
SETTINGS_NAME='Zorveloの設定'
SEED=00E12312412512600001  # the settings each trial starts with

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "display-loss-trials: $tool is missing" >&2; exit 2; }
done
[ -x "$PROGRAM" ] || { echo "display-loss-trials: no program at $PROGRAM" >&2; exit 2; }

# $1 display number: is a server running on it?
display_in_use() {
  local pid
  pid=$(tr -d ' ' 2>/dev/null <"/tmp/.X$1-lock") && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

for n in $(seq "$BASE" $((BASE + PARALLEL - 1))); do
  display_in_use "$n" && { echo "display-loss-trials: display :$n is in use (set DISPLAY_BASE)" >&2; exit 2; }
done

WORK=${KEEP:-$(mktemp -d)}
mkdir -p "$WORK"
RESULTS=$WORK/results
: >"$RESULTS"
ulimit -c unlimited

# $1 display number; waits until the server takes connections.
start_server() {
  # A server killed with SIGKILL leaves its lock and socket behind.
  rm -f "/tmp/.X$1-lock" "/tmp/.X11-unix/X$1"
  Xvfb ":$1" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# $1 folder, $2 display: the game, in the background, in its own folder.
start_game() {
  mkdir -p "$1/config" "$1/tmp"
  printf '%s' "$SEED" >"$1/config/$SETTINGS_NAME"
  (cd "$1" && exec env DISPLAY=":$2" XDG_CONFIG_HOME="$1/config" TMPDIR="$1/tmp" "$PROGRAM" >"$1/out" 2>"$1/err") &
  GAME_PID=$!
}

# $1 slot: start to mapped window in ms, under the load of the other slots.
calibrate() {
  local display=$((BASE + $1)) dir=$WORK/calibrate-$1
  start_server "$display" || { echo "-"; return; }
  start_game "$dir" "$display"
  local t0 t1
  t0=$(date +%s%N)
  DISPLAY=":$display" timeout 20 xdotool search --sync --onlyvisible --name . >/dev/null 2>&1
  t1=$(date +%s%N)
  kill "$GAME_PID" 2>/dev/null
  wait "$GAME_PID" 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  rm -rf "$dir"
  echo $(((t1 - t0) / 1000000))
}

# A delay in ms: even over 0-2000, or MAP_MS +/- WIDTH_MS (a triangle).
WIDTH_MS=${WIDTH_MS:-300}
pick_delay() {
  if ((RANDOM % 2)); then
    echo $((RANDOM * 2001 / 32768))
  else
    local d=$((MAP_MS - WIDTH_MS + RANDOM * (WIDTH_MS + 1) / 32768 + RANDOM * (WIDTH_MS + 1) / 32768))
    ((d < 0)) && d=0
    echo $d
  fi
}

# $1 slot, $2 trial number.
trial() {
  local display=$((BASE + $1)) dir=$WORK/t$2
  local delay signal=KILL
  delay=$(pick_delay)
  ((RANDOM % 4 == 0)) && signal=TERM
  if ! start_server "$display"; then
    echo "$2 $display $delay $signal - noserver - - -" >>"$RESULTS"
    kill -KILL "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    return
  fi
  start_game "$dir" "$display"
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -"$signal" "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  local waited=0 outcome
  while kill -0 "$GAME_PID" 2>/dev/null && ((waited < 200)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$GAME_PID" 2>/dev/null; then
    kill -ABRT "$GAME_PID"  # a hang: its core shows where
    wait "$GAME_PID"
    outcome=hang
  else
    wait "$GAME_PID"
    local rc=$?
    if ((rc > 128)); then outcome=signal$((rc - 128)); else outcome=status$rc; fi
  fi
  local settings=ok
  if [ "$(cat "$dir/config/$SETTINGS_NAME" 2>/dev/null)" != "$SEED" ]; then settings=changed; fi
  if ls "$dir/config" | grep -q "_1"; then settings=$settings+second; fi
  local core=-
  ls "$dir"/core* >/dev/null 2>&1 && core=$(ls "$dir"/core* | head -1)
  # The game's own lines (the sound system's lines left out).
  local lines
  lines=$(grep -v -e '^ALSA lib' -e '^QStandardPaths' "$dir/err" | tr '\n' '|' | tr ' ' '_')
  echo "$2 $display $delay $signal $outcome $settings $core ${lines:--}" >>"$RESULTS"
  [ "$outcome" = status1 ] && [ "$settings" = ok ] && [ "$core" = - ] && rm -rf "$dir"
  return 0
}

# $1 slot: its share of the trials.
slot() {
  local n
  for ((n = $1; n < TRIALS; n += PARALLEL)); do trial "$1" "$n"; done
}

if [ -n "${AROUND_MS:-}" ]; then
  MAP_MS=$AROUND_MS
else
  echo "== calibrating: start to mapped window with $PARALLEL games at once"
  for s in $(seq 0 $((PARALLEL - 1))); do calibrate "$s" >"$WORK/calibrate.$s" & done
  wait
  MAP_MS=$(cat "$WORK"/calibrate.* | grep -v - | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 500 }')
  echo "   window maps after ~$MAP_MS ms"
fi

echo "== $TRIALS trials, $PARALLEL at once, displays :$BASE-:$((BASE + PARALLEL - 1)), in $WORK"
for s in $(seq 0 $((PARALLEL - 1))); do slot "$s" & done
wait

echo "== outcomes"
awk '{ print $5 }' "$RESULTS" | sort | uniq -c
echo "== settings"
awk '{ print $6 }' "$RESULTS" | sort | uniq -c
echo "== cores"
awk '$7 != "-"' "$RESULTS" | head -20
echo "== last lines on stderr"
awk '{ print $8 }' "$RESULTS" | sed 's/|$//; s/.*|//; s/":[0-9]*"/":N"/' | sort | uniq -c | sort -rn | head -20
# Qt's lines that say why the display could not be opened come before the
# game's, so only the game's own are counted.
echo "== how many lines of the game's own on stderr (the sound device's line left out)"
awk '{ print $8 }' "$RESULTS" | awk -F'|' '{
  n = 0
  for (i = 1; i <= NF; i++) if ($i ~ /^zorvelo:/ && $i !~ /^zorvelo:_no_audio_device/) n++
  print n " line(s)"
}' | sort | uniq -c
echo "== trials that did not pass (number display delay signal outcome settings core)"
awk '$5 != "status1" || $6 != "ok" || $7 != "-"' "$RESULTS" | cut -d' ' -f1-7 | head -40
