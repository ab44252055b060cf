#!/usr/bin/env bash
# What the open editor costs in a real window: the Standalone on a virtual display at 96 and at
# 192 dots per inch ("Xft.dpi", as Linux desktops scale; 192 is 2x), fed from a JACK dummy server
# with silence or with loud noise, the process's CPU time over SECONDS from /proc, the median of
# RUNS, each build's runs interleaved. Prints a table; with two builds, both side by side.
#   bench/editor/window.sh [--seconds S] [--runs N] STANDALONE [STANDALONE2]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds=20 runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--seconds S] [--runs N] STANDALONE [STANDALONE2]" >&2; exit 2; }
apps=()
for a in "$@"; do apps+=("$(cd "$(dirname "$a")" && pwd)/$(basename "$a")"); done
. "$here/../../scripts/lib/virtual-display.sh"
. "$here/../../scripts/lib/standalone-settings.sh"
. "$here/measure.sh"

work=$(mktemp -d)
server="nimbrale-window-$$"
jack_pid= app_pid= play_pid= virtual_display_pid=
stop_app() {
  [ -n "$play_pid" ] && kill "$play_pid" 2> /dev/null; play_pid=
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null; app_pid=
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2> /dev/null; virtual_display_pid=
  true
}
cleanup() { stop_app; [ -n "$jack_pid" ] && kill "$jack_pid" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME=$work/home JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=$server
standalone_jack_settings
sox -n -r 48000 -c 2 -b 16 "$work/loud.wav" synth $((seconds + 20)) whitenoise vol 0.9
jackd -n "$server" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.05; done

# One measurement: prints the share of a core the app took.
measure() { # app dpi level
  start_virtual_display 2560x1600
  printf 'Xft.dpi:\t%s\n' "$2" | xrdb -nocpp -merge
  "$1" > "$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 600); do jack_lsp 2> /dev/null | grep -q "^Nimbrale:in_2" && break; sleep 0.05; done
  if [ "$3" = loud ]; then
    sndfile-jackplay "$work/loud.wav" > /dev/null 2>&1 &
    play_pid=$!
    for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q "^jackplay:out_2" && break; sleep 0.05; done
    jack_connect jackplay:out_1 Nimbrale:in_1 && jack_connect jackplay:out_2 Nimbrale:in_2
  fi
  sleep 3
  local before after
  before=$(cpu_of "$app_pid")
  sleep "$seconds"
  after=$(cpu_of "$app_pid")
  stop_app
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / s }'
}

declare -A got
for run in $(seq "$runs"); do
  for level in silent loud; do
    for dpi in 96 192; do
      for i in "${!apps[@]}"; do
        got[$i,$dpi,$level]+="$(measure "${apps[$i]}" "$dpi" "$level") "
      done
    done
  done
done
echo "| build | level | 1x (96 dpi) | 2x (192 dpi) | 2x / 1x |"
echo "|---|---|---|---|---|"
for i in "${!apps[@]}"; do
  for level in silent loud; do
    one=$(echo "${got[$i,96,$level]}" | median) two=$(echo "${got[$i,192,$level]}" | median)
    ratio=$(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
    echo "| ${apps[$i]} | $level | $one % | $two % | $ratio |"
  done
done
