#!/usr/bin/env bash
# Runs the VST3 and the LV2 build in Ardour, headless: for each, a session with a stereo track and
# Nimbrale on it, a few parameters set through the host, a take recorded from the dummy backend,
# save, reopen, export; then checks what the host showed and compares the export with
# nimbrale-render on the same audio and settings (session_check.py).
# Usage: ardour_sessions.sh VST3_BUNDLE LV2_BUNDLE_DIR LV2_URI NIMBRALE_RENDER
# Ardour's config, cache and plug-in lists go to a temporary HOME: nothing of a user's Ardour is
# read or touched.
set -uo pipefail
vst3_bundle=$(cd "$1" && pwd -P)
lv2_bundle=$(cd "$2" && pwd)
lv2_parent=$(dirname "$lv2_bundle")
uri=$3
render=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua > /dev/null || { echo "ardour7-lua is missing (Debian package ardour)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local LV2_PATH=$lv2_parent
mkdir -p "$HOME/.vst3"
ln -s "$vst3_bundle" "$HOME/.vst3/Nimbrale.vst3"

# Ardour lists a VST3 only once its scanner has indexed the bundle.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Nimbrale.vst3" \
  < /dev/null > "$work/scan.log" 2>&1 || { echo "ardour-vst3-scanner failed:"; cat "$work/scan.log"; exit 1; }

# ardour7-export 7.3 sometimes aborts in its own export teardown ("double free or corruption",
# in ExportGraphBuilder::reset), with or without a plug-in in the session, and now and then
# never returns from starting the export (its butler waits for a transport change that the dummy
# backend's cycle never makes; seen on a loaded machine) or crashes as it starts (seen once in a
# session whose plug-in is switched off): one retry per abort, crash or hang, three tries in all,
# so a fault that comes every time still fails.
export_session() { # dir snapshot out log
  for _ in 1 2 3; do
    timeout 120 ardour7-export -b float -o "$3" "$1" "$2" < /dev/null > "$4" 2>&1 && return 0
    case $? in 134 | 139 | 124) ;; *) break ;; esac
  done
  echo "ardour7-export $2 failed:"; tail -n 5 "$4"; return 1
}

# The settings, in Nimbrale's units for the renderer; in the host's units per format. A VST3
# host sets normalised values: these three come back to the same plain values.
render_set=(--set delay=0.25 --set routing=3 --set feedbackDelay=0.25)
vst3_set="delay=0.120603015075 routing=0.285714285714 feedbackDelay=0.269662921348"
lv2_set="delay=0.25 routing=3 feedbackDelay=0.25"

failed=0
run_format() { # format plugin-id host-settings
  local format=$1 dir=$work/$1
  export NB_SESSION_DIR=$dir/session NB_SESSION=nimbrale NB_FORMAT=$1 NB_PLUGIN=$2 NB_SET=$3
  mkdir -p "$dir"
  NB_STEP=create timeout 120 ardour7-lua "$here/session.lua" < /dev/null > "$dir/create.log" 2>&1 ||
    { echo "FAILED  $format: creating the session"; tail -n 5 "$dir/create.log"; return 1; }
  NB_STEP=reopen timeout 120 ardour7-lua "$here/session.lua" < /dev/null > "$dir/reopen.log" 2>&1 ||
    { echo "FAILED  $format: reopening the session"; tail -n 5 "$dir/reopen.log"; return 1; }
  export_session "$NB_SESSION_DIR" nimbrale "$dir/wet.wav" "$dir/export.log" || return 1
  export_session "$NB_SESSION_DIR" dry "$dir/dry.wav" "$dir/export-dry.log" || return 1
  python3 "$here/session_check.py" --format "$format" --ttl "$lv2_bundle/dsp.ttl" --create "$dir/create.log" --reopen "$dir/reopen.log" --set "$3" \
    --wet "$dir/wet.wav" --dry "$dir/dry.wav" --render "$render" -- "${render_set[@]}"
}
run_format VST3 Nimbrale "$vst3_set" || failed=1
run_format LV2 "$uri" "$lv2_set" || failed=1
exit $failed
