#!/usr/bin/env bash
# What ./dev test builds and runs for a choice of tiers, read from its --plan (which runs nothing).
set -uo pipefail
cd "$(dirname "$0")/../.."
failures=0
fail() { echo "FAIL: ./dev test $1: $2"; failures=$((failures + 1)); }

# arguments | the builds, in order | the tiers, in order
cases=(
  "|all asan|layers format native sanitizers wine fuzz installer page e2e e2e-wine"
  "native -R Tweaks|linux|native"
  "page|dev-host|page"
  "e2e page|dev-host|e2e page"
  "sanitizers wine|windows asan|sanitizers wine"
  "wine native|all|wine native"
  "layers format fuzz||layers format fuzz"
  "installer e2e-wine|windows|installer e2e-wine"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args want_builds want_tiers <<<"$row"
  # shellcheck disable=SC2086  # the arguments are words
  plan=$(scripts/test --plan $args) || { fail "$args" "exit $?"; continue; }
  builds=$(sed -n 's/^build: scripts\/build //p' <<<"$plan" | paste -sd' ')
  tiers=$(grep -v '^setup:\|^build:' <<<"$plan" | cut -d: -f1 | paste -sd' ')
  [ "$builds" = "$want_builds" ] || fail "$args" "builds '$builds', not '$want_builds'"
  [ "$tiers" = "$want_tiers" ] || fail "$args" "runs '$tiers', not '$want_tiers'"
  grep -qx 'setup: scripts/setup' <<<"$plan" || fail "$args" "no setup first"
done

# Runner arguments reach every named tier's runner, at the end of its command.
# arguments | a tier | how its command ends
passed_on=(
  "native sanitizers -R Tweaks|native| -R Tweaks"
  "native sanitizers -R Tweaks|sanitizers| -R Tweaks"
  "wine -R Quoting|wine|scripts/wine-tier -R Quoting"
  "page -- commands.test|page| page commands.test"
  "page -t name|page| page -t name"
  "e2e -- home.test --test-name-pattern=x|e2e| e2e home.test --test-name-pattern=x"
  "fuzz -- fuzz_json|fuzz|scripts/fuzz --ci fuzz_json"
)
for row in "${passed_on[@]}"; do
  IFS='|' read -r args tier want_end <<<"$row"
  # shellcheck disable=SC2086
  line=$(scripts/test --plan $args | grep "^$tier: ")
  [[ $line == *"$want_end" ]] || fail "$args" "$tier runs '$line'"
done

# A tier that does not exist, or arguments for a tier that takes none: usage, exit 2, nothing run.
for args in "nonsense" "native nonsense" "layers -R x" "native installer -R x" "Native"; do
  # shellcheck disable=SC2086
  out=$(scripts/test --plan $args 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "$args" "exit $status, not 2"
  grep -q '^usage: ' <<<"$out" || fail "$args" "no usage: $out"
  ! grep -q '^setup:' <<<"$out" || fail "$args" "planned anyway"
done

[ $failures -eq 0 ] && echo "test plan: all cases hold"
[ $failures -eq 0 ]
