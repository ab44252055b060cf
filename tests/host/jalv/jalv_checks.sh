#!/usr/bin/env bash
# Runs the LV2 build in jalv on a JACK dummy server of its own:
# - plays a click in, records the output, and checks the echo time: the default delay, and delays
#   loaded from a saved state;
# - opens jalv's generic window (GTK, under Xvfb; -g: with Nimbrale's own editor open, the
#   linked knobs would move) and checks the values the plug-in reports to it:
#   every parameter's default, and the values of a loaded state.
# Usage: jalv_checks.sh LV2_BUNDLE_DIR URI
set -uo pipefail
bundle_parent=$(cd "$(dirname "$1")" && pwd)
uri=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server="nimbrale-test-$$"
jack_pid=
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkfifo keepalive.fifo
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=$server LV2_PATH=$bundle_parent

jackd -n "$server" -d dummy -r 48000 -p 256 > jackd.log 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.05; done
jack_lsp > /dev/null 2>&1 || { echo "the JACK dummy server did not start"; cat jackd.log; exit 1; }

# A click 0.1 s into two seconds of silence, stereo float.
python3 "$here/../click_wav.py" click.wav

# One run: jalv with the given options; prints the echo time in ms.
echo_time() {
  local client="fx$RANDOM"
  # jalv quits at the end of its input: keep it open with a sleep that is ended with jalv.
  sleep 60 > keepalive.fifo &
  local sleep_pid=$!
  jalv -x -n "$client" "$@" "$uri" < keepalive.fifo > jalv.log 2>&1 &
  local jalv_pid=$!
  for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q "^$client:audio_out_2" && break; sleep 0.05; done
  jack_lsp 2> /dev/null | grep -q "^$client:audio_out_2" ||
    { echo "jalv did not start: $(cat jalv.log)" >&2; kill $jalv_pid $sleep_pid; return 1; }
  rm -f rec.wav
  jack_rec -f rec.wav -d 2.5 "$client:audio_out_1" "$client:audio_out_2" > rec.log 2>&1 &
  local rec_pid=$!
  ( sleep 0.7; echo ) | sndfile-jackplay -w click.wav > play.log 2>&1 &
  local play_pid=$!
  for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q "^jackplay:out_2" && break; sleep 0.05; done
  jack_connect jackplay:out_1 "$client:audio_in_1" && jack_connect jackplay:out_2 "$client:audio_in_2"
  wait $rec_pid; wait $play_pid
  kill $jalv_pid $sleep_pid 2> /dev/null; wait $jalv_pid $sleep_pid 2> /dev/null
  python3 "$here/echo_time.py" rec.wav
}

failed=0
check() { # name expected_ms measured_ms
  if [ -n "$3" ] && awk -v a="$2" -v b="$3" 'BEGIN { exit !(b > a - 2 && b < a + 2) }'; then
    echo "ok      $1: echo after $3 ms"
  else
    echo "FAILED  $1: echo after '${3}' ms, expected $2"; failed=1
  fi
}
check "default delay" 400 "$(echo_time)"
python3 "$here/make_state.py" quarter "$uri" delay=0.25
check "delay 0.25 from a saved state (jalv -l)" 250 "$(echo_time -l quarter)"
python3 "$here/make_state.py" long "$uri" delay=1.1 routing=3
check "delay 1.1, routing 3 from a saved state" 1100 "$(echo_time -l long)"

# The values the window is sent: jalv dumps every message from the plug-in to its window (-d).
shown_values() { # name expected-ID=VALUE... -- jalv options
  local name=$1; shift
  local expected=()
  while [ "$1" != "--" ]; do expected+=("$1"); shift; done; shift
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    'stdbuf -oL jalv.gtk3 -g -d -n "shown$RANDOM" "$@" > shown.log 2>&1 & pid=$!; sleep 4; kill $pid; wait $pid' _ "$@" "$uri"
  if python3 "$here/shown_values.py" shown.log "$bundle_parent" "${expected[@]}"; then
    echo "ok      $name"
  else
    echo "FAILED  $name"; failed=1
  fi
}
shown_values "jalv's window shows every default value"  --
shown_values "jalv's window shows the values of a loaded state (jalv -l)" delay=1.1 routing=3 -- -l long

exit $failed
