#!/usr/bin/env bash
# The Standalone on desktops scaled as most Linux desktops scale them, with the X resource
# "Xft.dpi": each run starts the application on a virtual display of its own (with a home of its
# own, so no remembered window), and its window must be the unscaled window times the desktop's
# scale, to a pixel, and so the editor too. Writes the window at 200 % to SHOT_DIR when given.
# Usage: standalone_desktop_scale.sh STANDALONE_APP [SHOT_DIR]
set -uo pipefail
app=$1
shot_dir=${2:-}
. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/virtual-display.sh"
work=$(mktemp -d)
app_pid=
virtual_display_pid=
trap 'kill $app_pid $virtual_display_pid 2> /dev/null; rm -rf "$work"' EXIT

# window_size DPI|none [SHOT.png]: prints the window's width and height.
window_size() {
  start_virtual_display 2560x1600 || return 1
  [ "$1" = none ] || printf 'Xft.dpi:\t%s\n' "$1" | xrdb -nocpp -merge
  mkdir -p "$work/home-$1"
  HOME="$work/home-$1" "$app" > "$work/app-$1.log" 2>&1 &
  app_pid=$!
  local window
  window=$(find_window Nimbrale 300) || { echo "no window: $(cat "$work/app-$1.log")" >&2; return 1; }
  sleep 1.5 # the first paints
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ -z "${2:-}" ] || import -window "$window" "$2"
  kill "$app_pid"; wait "$app_pid" 2> /dev/null
  kill "$virtual_display_pid"; wait "$virtual_display_pid" 2> /dev/null
  app_pid= virtual_display_pid=
  echo "$WIDTH $HEIGHT"
}

read -r base_w base_h <<< "$(window_size none)"
[ -n "${base_h:-}" ] || { echo "FAILED  the Standalone's window did not open"; exit 1; }
echo "unscaled desktop: ${base_w} x ${base_h}"
failed=0
while read -r dpi scale; do
  shot=
  [ -z "$shot_dir" ] || [ "$dpi" != 192 ] || { mkdir -p "$shot_dir"; shot=$shot_dir/standalone-scale-2.png; }
  read -r w h <<< "$(window_size "$dpi" "$shot")"
  want_w=$(awk -v b="$base_w" -v s="$scale" 'BEGIN { printf "%d", b * s + 0.5 }')
  want_h=$(awk -v b="$base_h" -v s="$scale" 'BEGIN { printf "%d", b * s + 0.5 }')
  if [ -n "${h:-}" ] && [ $((w - want_w)) -ge -1 ] && [ $((w - want_w)) -le 1 ] &&
     [ $((h - want_h)) -ge -1 ] && [ $((h - want_h)) -le 1 ]; then
    echo "ok      Xft.dpi $dpi: ${w} x ${h} (scale $scale)"
  else
    echo "FAILED  Xft.dpi $dpi: '${w:-}' x '${h:-}', expected ${want_w} x ${want_h} (scale $scale)"; failed=1
  fi
done <<'CASES'
96 1
120 1.25
144 1.5
192 2
CASES
exit $failed
