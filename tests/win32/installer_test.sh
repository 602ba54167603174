#!/usr/bin/env bash
# The MSI under Wine, in a fresh prefix that has the stand-in WebView2 runtime: an older package
# is upgraded to this one (one product stays), the installed velocis.exe opens its window and
# the stand-in's page talks to it, and uninstalling removes the program folder but keeps the
# user's data folder.
# Usage: installer_test.sh velocis.msi older.msi EmbeddedBrowserWebView.dll msedgewebview2.exe version
set -uo pipefail
msi=$1 old_msi=$2 standin_dll=$3 standin_exe=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../scripts/wine-run"
source "$here/standin_runtime.sh"
source "$here/../../scripts/virtual-display.sh"

prefix=$(mktemp -d -t velocis-wine-msi-XXXXXX)
export VELOCIS_WINEPREFIX="$prefix"
cleanup() {
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$prefix"
}
trap cleanup EXIT
start_virtual_display || exit 1
WINEPREFIX="$prefix" WINEDEBUG=-all timeout 300 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
install_standin_runtime "$wine_run" "$prefix" "$standin_dll" "$standin_exe"
wine_desktop_ready "$wine_run" "$prefix" || exit 1

failures=0
expect() {  # what, condition result (0 = true)
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
mkdir -p "$prefix/drive_c/velocis-packages"
cp "$msi" "$prefix/drive_c/velocis-packages/velocis.msi"
cp "$old_msi" "$prefix/drive_c/velocis-packages/older.msi"
msiexec() { timeout 300 "$wine_run" msiexec "$@" /qn >/dev/null 2>&1; }
products() {
  "$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    grep -cE '^\s+DisplayName\s+REG_SZ\s+Velocis$'
}

msiexec /i 'C:\velocis-packages\older.msi'
expect "the older package installs (status $?)" "$?"
msiexec /i 'C:\velocis-packages\velocis.msi'
expect "this package installs over it (status $?)" "$?"
expect "one Velocis product is installed after the upgrade ($(products))" "$([ "$(products)" = 1 ]; echo $?)"
expect "the product's version is $version" "$("$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
  tr -d '\r' | grep -qE "^\s+DisplayVersion\s+REG_SZ\s+$version$"; echo $?)"
program="$prefix/drive_c/Program Files/Velocis"
expect "velocis.exe and presentmon.exe are in Program Files\\Velocis" \
  "$([ -f "$program/velocis.exe" ] && [ -f "$program/presentmon.exe" ]; echo $?)"

mkdir -p "$prefix/drive_c/velocis-msi-test/bodies"
status=0
env VELOCIS_NO_DIALOGS=1 VELOCIS_STANDIN_SCENARIO=page 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-msi-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-msi-test\bodies' \
  timeout 120 "$wine_run" 'C:\Program Files\Velocis\velocis.exe' >/dev/null 2>"$prefix/err.txt" || status=$?
expect "the installed velocis.exe opened its window and closed with status 0 (status $status)" "$([ "$status" = 0 ]; echo $?)"
transcript="$prefix/drive_c/velocis-msi-test/transcript.txt"
for line in "navigate: https://velocis.localhost/" 'post on the window thread: {"id":1,"ok":true}' "closing the window"; do
  expect "transcript: $line" "$(grep -qF -- "$line" "$transcript" 2>/dev/null; echo $?)"
done
[ "$status" = 0 ] || cat "$prefix/err.txt"
data=$(find "$prefix/drive_c/users" -maxdepth 4 -type d -path '*/AppData/Roaming/com.velocis.optimizer' | head -1)
expect "the run made the user's data folder" "$([ -n "$data" ]; echo $?)"

msiexec /x 'C:\velocis-packages\velocis.msi'
expect "the package uninstalls (status $?)" "$?"
expect "the program folder is gone" "$([ ! -e "$program/velocis.exe" ] && [ ! -e "$program/presentmon.exe" ]; echo $?)"
expect "no Velocis product is left ($(products))" "$([ "$(products)" = 0 ]; echo $?)"
expect "the user's data folder stays" "$([ -n "$data" ] && [ -d "$data" ]; echo $?)"

echo "installer under Wine: $failures failed"
[ "$failures" -eq 0 ]
