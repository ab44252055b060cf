# Sourced by the scripts and tests that need an X server of their own.

# start_virtual_display [WIDTHxHEIGHT]: starts Xvfb on a free display numbered from 150 up (away
# from :0, which programs try when DISPLAY is unset, and from xvfb-run's numbers, 99 up; a test
# running beside another must never find its display), exports DISPLAY and sets
# virtual_display_pid. The server keeps the root window's properties when its last client goes
# (-noreset): resources loaded with xrdb are still there when the application connects.
start_virtual_display() {
  local numberfile n
  numberfile=$(mktemp)
  for n in $(seq 150 249); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    : > "$numberfile"
    exec 3> "$numberfile"
    Xvfb ":$n" -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset > /dev/null 2>&1 &
    virtual_display_pid=$!
    exec 3>&-
    for _ in $(seq 100); do
      [ -s "$numberfile" ] && break
      kill -0 "$virtual_display_pid" 2> /dev/null || break # taken meanwhile: the next number
      sleep 0.05
    done
    if [ -s "$numberfile" ]; then
      DISPLAY=:$n
      export DISPLAY
      rm -f "$numberfile"
      return 0
    fi
    kill "$virtual_display_pid" 2> /dev/null
  done
  rm -f "$numberfile"
  echo "Xvfb did not start" >&2
  return 1
}

# find_window NAME TENTHS [xdotool search options...]: prints the first window whose title is
# exactly NAME, waiting up to TENTHS tenths of a second for it; fails when none appears.
find_window() {
  local name=$1 tenths=$2 window=
  shift 2
  for _ in $(seq "$tenths"); do
    window=$(xdotool search "$@" --name "^$name\$" 2> /dev/null | head -n 1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}
