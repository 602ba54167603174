#!/usr/bin/env bash
# The MSI under Wine, in a fresh prefix: without the per-machine WebView2 runtime (no client key,
# or one whose version is empty or 0.0.0.0) it refuses to install, saying what to install and
# where from; with the stand-in runtime an older package is upgraded to this one (one product
# stays), the installed velocis.exe opens its window and the stand-in's page talks to it, says
# what is missing once the runtime is removed, and uninstalling (which needs no runtime) removes
# the program folder but keeps the user's data folder.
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

# No runtime: the launch condition refuses the install (ERROR_INSTALL_FAILURE, 1603, which an exit
# status holds as 67) and nothing is installed. The package's text says what to install and where
# from; Windows shows it (Wine's msiexec neither shows nor logs it with /qn).
needs_runtime="Velocis needs the Microsoft Edge WebView2 Runtime installed for all users of this PC"
expect "the package's launch condition says what to install and where from" "$(msiinfo export "$msi" LaunchCondition |
  grep -F "WEBVIEW2_RUNTIME_VERSION" | grep -qF "$needs_runtime, and this PC does not have it. Install it from Microsoft's page https://developer.microsoft.com/microsoft-edge/webview2/"; echo $?)"
for pv in none "" 0.0.0.0; do
  [ "$pv" = none ] || VELOCIS_WINEPREFIX="$prefix" "$wine_run" reg add "$standin_machine_key" /v pv /d "$pv" /f >/dev/null 2>&1
  status=0
  timeout 300 "$wine_run" msiexec /i 'C:\velocis-packages\velocis.msi' /qn >/dev/null 2>&1 || status=$?
  expect "without a runtime (pv: ${pv:-empty}) the package refuses to install (status $status)" "$([ "$status" = 67 ]; echo $?)"
  expect "no Velocis product is installed ($(products))" "$([ "$(products)" = 0 ]; echo $?)"
done
expect "no program folder is made" "$([ ! -e "$prefix/drive_c/Program Files/Velocis/velocis.exe" ]; echo $?)"

install_standin_runtime "$wine_run" "$prefix" "$standin_dll" "$standin_exe"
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

# The runtime removed later: the installed program says what it needs instead of a blank window.
remove_standin_runtime "$wine_run" "$prefix"
status=0
env VELOCIS_NO_DIALOGS=1 timeout 120 "$wine_run" 'C:\Program Files\Velocis\velocis.exe' >/dev/null 2>"$prefix/err.txt" ||
  status=$?
expect "without the runtime the installed velocis.exe ends with status 1 (status $status)" "$([ "$status" = 1 ]; echo $?)"
expect "and says it needs the runtime" \
  "$(grep -qF "error while running Velocis: Velocis needs the Microsoft Edge WebView2 Runtime" "$prefix/err.txt"; echo $?)"

msiexec /x 'C:\velocis-packages\velocis.msi'
expect "the package uninstalls without the runtime (status $?)" "$?"
expect "the program folder is gone" "$([ ! -e "$program/velocis.exe" ] && [ ! -e "$program/presentmon.exe" ]; echo $?)"
expect "no Velocis product is left ($(products))" "$([ "$(products)" = 0 ]; echo $?)"
expect "the user's data folder stays" "$([ -n "$data" ] && [ -d "$data" ]; echo $?)"

echo "installer under Wine: $failures failed"
[ "$failures" -eq 0 ]
