#!/usr/bin/env bash
# velocis-dev.exe under Wine: starts, prints its ready line, answers is_admin over loopback,
# closes a connection that sends nothing once its deadline (2 s here) has passed, and, started
# again at once, takes the same port although that connection still waits out its close (the
# port is held with SO_EXCLUSIVEADDRUSE, which Microsoft warns may delay such a rebind).
set -euo pipefail
exe=$1
out=$(mktemp)
VELOCIS_PORT=0 VELOCIS_TOKEN=smoke-test-token-of-32-characters VELOCIS_IO_TIMEOUT_MS=2000 "$(dirname "$0")/../../scripts/wine-run" "$exe" >"$out" 2>&1 &
wine_pid=$!
# What velocis-dev.exe made under ProgramData goes too: Wine reads its owner back as the user.
program_data="${VELOCIS_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/velocis/wineprefix}/drive_c/ProgramData/Velocis"
again_pid=
trap 'kill $wine_pid $again_pid 2>/dev/null; rm -f "$out"; rm -rf "$program_data"' EXIT
for _ in $(seq 1 120); do
  grep -q "Velocis dev host: http://127.0.0.1:" "$out" && break
  sleep 0.5
done
port=$(sed -n 's|.*Velocis dev host: http://127.0.0.1:\([0-9]*\)/#token=smoke-test-token-of-32-characters.*|\1|p' "$out" | head -1)
[ -n "$port" ] || { echo "no ready line:"; cat "$out"; exit 1; }
exec 4<>"/dev/tcp/127.0.0.1/$port"  # silent
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /invoke/is_admin HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nX-Velocis-Token: smoke-test-token-of-32-characters\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' "$port" >&3
answer=$(timeout 20 cat <&3)
echo "$answer" | tail -1
echo "$answer" | grep -q '{"ok":true}'
status=0
timeout 60 cat <&4 >/dev/null || status=$?
[ "$status" != 124 ] || { echo "a silent connection was still open after 60 s"; exit 1; }
echo "silent connection closed"
exec 4<&-
kill $wine_pid
wait $wine_pid 2>/dev/null || true
: >"$out"
VELOCIS_PORT=$port VELOCIS_TOKEN=smoke-test-token-of-32-characters "$(dirname "$0")/../../scripts/wine-run" "$exe" >"$out" 2>&1 &
again_pid=$!
for _ in $(seq 1 120); do
  grep -q "Velocis dev host: http://127.0.0.1:$port/" "$out" && break
  grep -q "cannot listen" "$out" && break
  sleep 0.5
done
grep -q "Velocis dev host: http://127.0.0.1:$port/" "$out" || { echo "not started again on port $port:"; cat "$out"; exit 1; }
echo "started again on port $port"
