# Sourced by the bench scripts: a PulseAudio server of their own, set up as
# a desktop's is where it matters here (a sink that nothing feeds is
# suspended after 5 s), with a null sink, its own runtime folder, and
# clients of this user let in without a cookie.
#
# start_pulse WORK SINK NAME: starts it in WORK/pulse, sets PULSE_PID and
# the socket in PULSE_SOCKET; on failure says so as NAME and exits 1.
start_pulse() {
  local work=$1 sink=$2 name=$3
  mkdir -p "$work/pulse/run" "$work/pulse/home"
  PULSE_SOCKET="$work/pulse/run/native"
  XDG_RUNTIME_DIR="$work/pulse/run" PULSE_RUNTIME_PATH="$work/pulse/run" HOME="$work/pulse/home" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
    --load="module-null-sink sink_name=$sink" \
    --load="module-native-protocol-unix socket=$PULSE_SOCKET auth-anonymous=1" \
    --load="module-suspend-on-idle" \
    >"$work/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 50); do [ -S "$PULSE_SOCKET" ] && return; sleep 0.1; done
  echo "$name: the sound server did not start" >&2
  cat "$work/pulse.log" >&2
  exit 1
}
