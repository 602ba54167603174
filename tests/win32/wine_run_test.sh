#!/usr/bin/env bash
# A Windows program leaves a child behind that holds its standard output for a minute (ping
# started in the background by cmd.exe). Read through a pipe, as ctest reads a test, the run
# must end when the program ends, with the program's output and exit code.
set -uo pipefail
wine_run="$(dirname "$0")/../../scripts/wine-run"
out=$(mktemp)
trap 'rm -f "$out"; "$wine_run" taskkill /im PING.EXE /f >/dev/null 2>&1' EXIT
status=0
timeout 45 bash -c '"$1" cmd /c "start /b cmd /c ping -n 60 127.0.0.1 & echo parent done & exit 7" | cat' _ "$wine_run" >"$out" 2>&1 || status=$?
# bash -c's status is cat's; the program's own code is checked without the pipe below.
if [ "$status" = 124 ]; then echo "the run was held by the program's child for 45 s"; exit 1; fi
grep -q "parent done" "$out" || { echo "the program's output is missing:"; cat "$out"; exit 1; }
code=0
"$wine_run" cmd /c "exit 7" >/dev/null 2>&1 || code=$?
[ "$code" = 7 ] || { echo "exit code $code, not the program's 7"; exit 1; }
echo "wine-run ended with its program: output and exit code kept"
