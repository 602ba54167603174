# Sourced by the Wine tiers: a virtual X display (Debian's Xvfb) of their own, so that Wine's
# desktop and the windows of the tests come up the way they do on a PC, whatever the machine
# has for a screen. Xvfb picks a free display number itself (-displayfd), so tiers can overlap.
# After start_virtual_display, DISPLAY names it; stop_virtual_display ends it.
virtual_display_pid=

start_virtual_display() {
  local number_file try
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -nolisten unix-abstract 3>"$number_file" \
    >/dev/null 2>&1 </dev/null &
  virtual_display_pid=$!
  # Xvfb writes the number once it accepts clients.
  for try in $(seq 1 100); do
    [ -s "$number_file" ] && break
    kill -0 "$virtual_display_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    rm -f "$number_file"
    stop_virtual_display
    echo "Xvfb did not start: is Debian's xvfb installed (scripts/setup)?" >&2
    return 1
  fi
  export DISPLAY=":$(tr -dc 0-9 <"$number_file")"
  rm -f "$number_file"
}

stop_virtual_display() {
  [ -n "$virtual_display_pid" ] || return 0
  kill "$virtual_display_pid" 2>/dev/null
  wait "$virtual_display_pid" 2>/dev/null
  virtual_display_pid=
}
