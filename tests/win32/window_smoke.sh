#!/usr/bin/env bash
# velocis.exe under Wine, which has no WebView2 runtime: it names the missing runtime on the
# error stream and exits non-zero, bounded by a time-out. Its manifest and version resource
# are read back from the binary with wrestool (icoutils).
set -euo pipefail
exe=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

status=0
VELOCIS_NO_DIALOGS=1 timeout 90 "$(dirname "$0")/../../scripts/wine-run" "$exe" >/dev/null 2>"$err" || status=$?
if [ "$status" -eq 124 ]; then echo "velocis.exe did not exit within 90 s"; exit 1; fi
if [ "$status" -eq 0 ]; then echo "velocis.exe exited 0 without a WebView2 runtime"; exit 1; fi
expected="error while running Velocis: Velocis needs the Microsoft Edge WebView2 Runtime"
grep -q "$expected" "$err" || { echo "expected \"$expected\" on stderr, got:"; cat "$err"; exit 1; }
echo "exit status $status: $(grep -m1 "$expected" "$err" | tr -d '\r')"

# With a runtime registered per user (a stand-in msedgewebview2.exe in the prefix), the search
# finds it and the next missing piece is named: the loader DLL beside velocis.exe.
wine=("$(dirname "$0")/../../scripts/wine-run")
key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
prefix="${VELOCIS_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/velocis/wineprefix}"
runtime="$prefix/drive_c/velocis-test-runtime/131.0.2903.70"
mkdir -p "$runtime" && printf 'MZ' >"$runtime/msedgewebview2.exe"
trap 'rm -f "$err"; rm -rf "$prefix/drive_c/velocis-test-runtime"; "${wine[@]}" reg delete "$key" /f >/dev/null 2>&1 || true' EXIT
"${wine[@]}" reg add "$key" /v pv /d 131.0.2903.70 /f >/dev/null 2>&1
"${wine[@]}" reg add "$key" /v location /d 'C:\velocis-test-runtime' /f >/dev/null 2>&1
status=0
VELOCIS_NO_DIALOGS=1 timeout 90 "${wine[@]}" "$exe" >/dev/null 2>"$err" || status=$?
expected="error while running Velocis: WebView2Loader.dll is missing from the Velocis folder. Reinstall Velocis."
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then echo "velocis.exe with a stand-in runtime: exit status $status"; exit 1; fi
grep -q "$expected" "$err" || { echo "expected \"$expected\" on stderr, got:"; cat "$err"; exit 1; }
echo "stand-in runtime found: $(grep -m1 "$expected" "$err" | tr -d '\r')"

command -v wrestool >/dev/null || { echo "wrestool is missing: scripts/setup installs icoutils"; exit 1; }
check() {  # what, text, pattern
  grep -qa -- "$3" <<<"$2" || { echo "$1 lacks $3"; exit 1; }
}
manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
check manifest "$manifest" 'requestedExecutionLevel level="requireAdministrator"'
check manifest "$manifest" '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>'
check manifest "$manifest" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
check manifest "$manifest" '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'
# The version strings are UTF-16 with NUL padding between key and value.
version=$(wrestool -x --raw --type=16 "$exe" | tr -d '\000')
check version "$version" "ProductNameVelocis"
check version "$version" "FileDescriptionVelocis PC game optimizer"
check version "$version" "ProductVersion0.4.0"
check version "$version" "FileVersion0.4.0"
wrestool -l --type=14 "$exe" | grep -q "type=14" || { echo "no icon group"; exit 1; }
echo "manifest, version and icon resources present"
