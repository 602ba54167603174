#!/usr/bin/env bash
# Load on the dev host (not a test): wrk on loopback, 32 connections mixing list_tweaks,
# boost_get and monitor_sample, while the boost watcher runs and a simulated game starts and
# ends every few seconds. Prints wrk's latency distribution, failed requests (socket errors,
# non-200 answers, {"err":..} bodies) and the resident memory of the first and last 10 s.
# Usage: bench/load.sh [velocis-dev binary]   (LOAD_SECONDS, default 60; LOAD_CONNECTIONS, 32)
set -euo pipefail
cd "$(dirname "$0")/.."
dev=${1:-build/linux/bin/velocis-dev}
seconds=${LOAD_SECONDS:-60}
connections=${LOAD_CONNECTIONS:-32}
command -v wrk >/dev/null || { echo "load: wrk is missing (apt-get install wrk)" >&2; exit 1; }

work=$(mktemp -d -t velocis-load-XXXXXX)
token=0123456789abcdef0123456789abcdef
port=$((20000 + RANDOM % 20000))
cleanup() {
  [ -n "${churn:-}" ] && kill "$churn" 2>/dev/null || true
  [ -n "${sampler:-}" ] && kill "$sampler" 2>/dev/null || true
  [ -n "${host:-}" ] && kill "$host" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

VELOCIS_SIM_DIR=$work/sim VELOCIS_PORT=$port VELOCIS_TOKEN=$token "$dev" >"$work/host.log" 2>&1 &
host=$!
for _ in $(seq 100); do grep -q "dev host:" "$work/host.log" && break; sleep 0.1; done
base=http://127.0.0.1:$port
call() { curl -s -H "X-Velocis-Token: $token" -H "Content-Type: application/json" -d "$2" "$base/$1"; }

# The watcher boosts simgame.exe; a game starts and ends every 3 s.
call invoke/boost_set '{"config":{"enabled":true,"games":["simgame.exe"],"close_apps":[]}}' >/dev/null
(
  while true; do
    pid=$(call sim/process_start '{"name":"simgame.exe","exe":null}' | sed -n 's/.*"pid":\([0-9]*\).*/\1/p')
    sleep 1.5
    [ -n "$pid" ] && call sim/process_end "{\"pid\":$pid}" >/dev/null
    sleep 1.5
  done
) &
churn=$!
# Resident memory once a second.
(while true; do awk '/VmRSS/ {print $2}' "/proc/$host/status"; sleep 1; done) >"$work/rss" &
sampler=$!

cat >"$work/mix.lua" <<LUA
local commands = {"list_tweaks", "boost_get", "monitor_sample"}
local n = 0
request = function()
  n = n + 1
  return wrk.format("POST", "/invoke/" .. commands[n % 3 + 1],
                    {["X-Velocis-Token"] = "$token", ["Content-Type"] = "application/json"}, "{}")
end
local threads = {}
setup = function(thread) table.insert(threads, thread) end
init = function() bad = 0 end
response = function(status, headers, body)
  if status ~= 200 or string.sub(body, 1, 6) ~= '{"ok":' then bad = bad + 1 end
end
done = function(summary, latency, requests)
  local failed = 0
  for _, thread in ipairs(threads) do failed = failed + thread:get("bad") end
  io.write(string.format("answers that were not {\"ok\":...}: %d\n", failed))
  local e = summary.errors
  io.write(string.format("requests %d, socket errors %d (connect %d, read %d, write %d, timeout %d), non-200 %d\n",
    summary.requests, e.connect + e.read + e.write + e.timeout, e.connect, e.read, e.write, e.timeout, e.status))
  io.write(string.format("p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, latency.max / 1000))
end
LUA
wrk -t2 -c"$connections" -d"${seconds}s" --timeout 10s --latency -s "$work/mix.lua" "$base" | tee "$work/wrk.out"
kill "$churn" "$sampler" 2>/dev/null || true
alive=$(call invoke/is_admin '{}')
echo "host after the run: $alive"
mapfile -t rss <"$work/rss"
n=${#rss[@]}
avg() { local s=0 c=0; for v in "$@"; do s=$((s + v)); c=$((c + 1)); done; echo $((s / (c > 0 ? c : 1))); }
echo "resident memory: first 10 s $(avg "${rss[@]:0:10}") kB, last 10 s $(avg "${rss[@]:$((n > 10 ? n - 10 : 0))}") kB ($n samples)"
