#!/usr/bin/env bash
# velocis-dev.exe under Wine: starts, prints its ready line, answers is_admin over loopback.
set -euo pipefail
exe=$1
out=$(mktemp)
VELOCIS_PORT=0 VELOCIS_TOKEN=smoke "$(dirname "$0")/../../scripts/wine-run" "$exe" >"$out" 2>&1 &
wine_pid=$!
trap 'kill $wine_pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 1 120); do
  grep -q "Velocis dev host: http://127.0.0.1:" "$out" && break
  sleep 0.5
done
port=$(sed -n 's|.*Velocis dev host: http://127.0.0.1:\([0-9]*\)/#token=smoke.*|\1|p' "$out" | head -1)
[ -n "$port" ] || { echo "no ready line:"; cat "$out"; exit 1; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /invoke/is_admin HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nX-Velocis-Token: smoke\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' "$port" >&3
answer=$(timeout 20 cat <&3)
echo "$answer" | tail -1
echo "$answer" | grep -q '{"ok":true}'
