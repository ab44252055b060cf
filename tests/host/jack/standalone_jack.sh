#!/usr/bin/env bash
# Runs the Standalone application on a JACK dummy server of its own, headless under Xvfb, with a
# settings file (in an empty HOME) that selects JACK: plays a click into its JACK input, records its
# JACK output with jack_rec, and checks the echo at the default 400 ms.
# Usage: standalone_jack.sh STANDALONE_BINARY
set -uo pipefail
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server="nimbrale-standalone-$$"
jack_pid= app_pid=
cleanup() {
  # The Standalone runs in a process group of its own, with xvfb-run and its X server: end them all.
  [ -n "$app_pid" ] && kill -TERM -- "-$app_pid" 2> /dev/null
  [ -n "$jack_pid" ] && kill "$jack_pid" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export HOME=$work/home JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=$server
mkdir -p "$HOME/.config"

jackd -n "$server" -d dummy -r 48000 -p 256 > jackd.log 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.05; done
jack_lsp > /dev/null 2>&1 || { echo "FAILED  the JACK dummy server did not start: $(cat jackd.log)"; exit 1; }

. "$here/../../../scripts/lib/standalone-settings.sh"
standalone_jack_settings

python3 "$here/../click_wav.py" click.wav

setsid xvfb-run -a -s "-screen 0 1024x768x24" "$app" > app.log 2>&1 &
app_pid=$!
# A cold start (fonts and caches made anew in an empty home, on a loaded machine) can take many
# seconds before the ports exist: wait up to 30 s, and say how long it took.
started=$(date +%s.%N)
for _ in $(seq 600); do jack_lsp 2> /dev/null | grep -q "^Nimbrale:out_2" && break; sleep 0.05; done
if ! jack_lsp 2> /dev/null | grep -q "^Nimbrale:out_2"; then
  echo "FAILED  the Standalone did not open its JACK ports; ports: $(jack_lsp 2>&1 | tr '\n' ' ') log: $(head -c 600 app.log)"
  exit 1
fi
echo "ok      the Standalone is the JACK client Nimbrale after $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s: $(jack_lsp 2> /dev/null | grep '^Nimbrale:' | tr '\n' ' ')"

jack_rec -f rec.wav -d 2.5 Nimbrale:out_1 Nimbrale:out_2 > rec.log 2>&1 &
rec_pid=$!
( sleep 0.7; echo ) | sndfile-jackplay -w click.wav > play.log 2>&1 &
play_pid=$!
for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q "^jackplay:out_2" && break; sleep 0.05; done
jack_connect jackplay:out_1 Nimbrale:in_1 && jack_connect jackplay:out_2 Nimbrale:in_2 ||
  { echo "FAILED  could not connect the click to the Standalone's inputs"; exit 1; }
wait $rec_pid
wait $play_pid

echo_ms=$(python3 "$here/../jalv/echo_time.py" rec.wav 2> /dev/null)
if [ -n "$echo_ms" ] && awk -v a=400 -v b="$echo_ms" 'BEGIN { exit !(b > a - 2 && b < a + 2) }'; then
  echo "ok      the click's echo through JACK after $echo_ms ms"
else
  echo "FAILED  the click's echo through JACK after '$echo_ms' ms, expected 400"
  exit 1
fi
