# Sourced by the bench scripts: what both do with processes and failures.
# BENCH_NAME names the script in its lines; WORK is its temporary folder.

stop() {  # pid: ends it and waits for it
  [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true
}
failed() {  # what went wrong: said now, and again at the end
  echo "$BENCH_NAME: $*" >&2
  echo "$*" >>"$WORK/failed"
  if [ -n "${BENCH_FAILURES:-}" ]; then echo "$BENCH_NAME: $*" >>"$BENCH_FAILURES"; fi
}
status_text() {  # exit status -> words
  if [ "$1" -gt 128 ]; then echo "signal $(($1 - 128)) ($(kill -l $(($1 - 128))))"; else echo "status $1"; fi
}
