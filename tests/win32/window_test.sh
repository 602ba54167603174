#!/usr/bin/env bash
# velocis.exe under Wine: the runtime search's refusals, then the whole window against a
# stand-in WebView2 runtime (tests/win32/webview2_standin) installed per machine, which plays a
# scripted page and writes a transcript checked here; last, the manifest and version resources.
# Usage: window_test.sh velocis.exe EmbeddedBrowserWebView.dll msedgewebview2.exe <page root>
set -uo pipefail
exe=$(realpath "$1") standin_dll=$(realpath "$2") standin_exe=$(realpath "$3") page_root=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
wine=("$here/../../scripts/wine-run")
source "$here/standin_runtime.sh"
prefix="${VELOCIS_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/velocis/wineprefix}"
user_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
version=$standin_version
user_runtime="$prefix/drive_c/users/velocis-user-runtime/$version"
work="$prefix/drive_c/velocis-window-test"
err=$(mktemp)
cleanup() {
  rm -f "$err"
  rm -rf "$work" "$user_runtime"
  # What velocis.exe made under ProgramData goes too: Wine reads its owner back as the user, and
  # the update folder's tests, which run after this one, would refuse it as another account's.
  rm -rf "$prefix/drive_c/ProgramData/Velocis"
  remove_standin_runtime "${wine[0]}" "$prefix"
  "${wine[@]}" reg delete "$user_key" /f >/dev/null 2>&1
}
trap cleanup EXIT
# And what earlier tests left there (the temp folder of the programs they started), for the same
# reason: velocis.exe would refuse it.
rm -rf "$prefix/drive_c/ProgramData/Velocis"
failures=0
expect() {  # what, condition result (0 = true)
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
run_velocis() {  # timeout seconds, then environment assignments
  local limit=$1; shift
  status=0
  env VELOCIS_NO_DIALOGS=1 "$@" timeout "$limit" "${wine[@]}" "$exe" >/dev/null 2>"$err" || status=$?
}
has() { grep -qF -- "$1" "$work/transcript.txt"; }

wine_desktop_ready "${wine[0]}" "$prefix" || exit 1

# No runtime at all.
run_velocis 90
expect "no runtime: exit status $status, not 0" "$([ "$status" -ne 0 ] && [ "$status" -ne 124 ]; echo $?)"
expect "no runtime: the missing runtime is named" \
  "$(grep -q "error while running Velocis: Velocis needs the Microsoft Edge WebView2 Runtime" "$err"; echo $?)"

# A runtime registered for the user only is refused: the user could have put anything there.
mkdir -p "$user_runtime" && cp "$standin_exe" "$user_runtime/msedgewebview2.exe"
"${wine[@]}" reg add "$user_key" /v pv /d "$version" /f >/dev/null 2>&1
"${wine[@]}" reg add "$user_key" /v location /d 'C:\users\velocis-user-runtime' /f >/dev/null 2>&1
run_velocis 90
expect "per-user runtime: exit status $status, not 0" "$([ "$status" -ne 0 ] && [ "$status" -ne 124 ]; echo $?)"
expect "per-user runtime: refused with its own text" \
  "$(grep -q "is installed for this user only" "$err"; echo $?)"

# The stand-in, installed per machine as a real runtime lays itself out.
mkdir -p "$work/bodies"
cp "$standin_dll" "$work/velocis-planted.dll"  # a DLL in the current folder, loaded by bare name
cp "$standin_exe" "$work/velocis-game.exe"     # the game the page lists for Game Boost
install_standin_runtime "${wine[0]}" "$prefix" "$standin_dll" "$standin_exe"

# The page, with variables set that would change the browser if they reached it, started from a
# folder that holds a planted DLL.
cd "$work" || exit 1
run_velocis 120 VELOCIS_STANDIN_SCENARIO=page 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies' WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--remote-debugging-port=9222 \
  'WEBVIEW2_USER_DATA_FOLDER=C:\users\Public' 'WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=C:\users\Public'
expect "page: velocis.exe ended with status 0 after the window closed (status $status)" "$([ "$status" -eq 0 ]; echo $?)"
[ -f "$work/transcript.txt" ] || { echo "no transcript; velocis.exe said:"; cat "$err"; exit 1; }
for line in \
  "create #1: first argument 1, runtime type 0" \
  "user data folder exists: yes" \
  "browser arguments: --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-gpu" \
  "target version: 86.0.616.0" \
  "environment: no WEBVIEW2_ variable" \
  "controller: for a window of class Velocis" \
  "setting: IsWebMessageEnabled TRUE" \
  "setting: AreDefaultScriptDialogsEnabled FALSE" \
  "setting: AreHostObjectsAllowed FALSE" \
  "setting: AreDefaultContextMenusEnabled FALSE" \
  "setting: IsStatusBarEnabled FALSE" \
  "setting: IsZoomControlEnabled FALSE" \
  "setting: AreDevToolsEnabled FALSE" \
  "setting: AreBrowserAcceleratorKeysEnabled FALSE" \
  "events: WebMessageReceived handler added" \
  "events: ProcessFailed handler added" \
  "filter: https://velocis.localhost/* context 0" \
  "controller: visible yes" \
  "navigate: https://velocis.localhost/" \
  "request https://velocis.localhost/assets/no-such-file.js: 404 Not Found" \
  "request https://elsewhere.example/index.html: not offered to Velocis (outside its filter)" \
  'post on the window thread: {"id":1,"ok":true}' \
  'post on the window thread: {"id":3,"err":"unknown command `no_such_command`"}' \
  'post on the window thread: {"id":null,"err":' \
  'post on the window thread: {"id":5,"err":' \
  'post on the window thread: {"id":7,"err":"updates are not configured in this build' \
  'post on the window thread: {"id":2,"ok":{' \
  "window: minimized yes" \
  "window: maximized yes" \
  'window-state after the toggle: {"maximized":true}' \
  'window-state after a restore from outside: {"maximized":false}' \
  'window-state after a maximise from outside: {"maximized":true}' \
  'post on the window thread: {"id":11,"ok":{"maximized":true}' \
  "closing the window" \
  "planted DLL: not loaded" \
  'post on the window thread: {"id":10,"ok":null}' \
  "game: started" \
  'boost-event reached the page: {"event":"boost-event","payload":{' \
  '"game":"velocis-game.exe"'; do
  expect "transcript: $line" "$(has "$line"; echo $?)"
done
expect "transcript: the data folder is the desktop user's under ProgramData" \
  "$(grep -qE '^user data folder: C:\\ProgramData\\Velocis\\WebView2\\S-1-[0-9-]+$' "$work/transcript.txt"; echo $?)"
expect "transcript: a message from another origin is not answered" "$(! has '"id":6'; echo $?)"
expect "transcript: every answer reaches the page on the window thread" "$(! has 'on ANOTHER thread'; echo $?)"
expect "transcript: no call reached a slot the stand-in does not implement" "$(! has 'unexpected call'; echo $?)"
access=$(sed -n 's/^user data folder access: //p' "$work/transcript.txt")
if [[ "$access" == O:BA* ]]; then
  expect "the data folder is owned by Administrators and open to Administrators, SYSTEM and the user only ($access)" \
    "$(grep -qE '^O:BAD:P\(A;OICI;FA;;;SY\)\(A;OICI;FA;;;BA\)\(A;OICI;FA;;;S-1-[0-9-]+\)$' <<<"$access"; echo $?)"
else
  # Wine ignores the descriptor a folder is created with and reads back a default one.
  echo "skip: this Wine did not keep the data folder's security descriptor ($access)"
fi

# Every resource the page asks for comes back as the embedded file, with the window's headers.
grep '^request https://velocis.localhost/' "$work/transcript.txt" | grep -v 'no-such-file' >"$work/served.txt"
served=0
while IFS= read -r line; do
  path=${line#request https://velocis.localhost/}; path=${path%%: *}
  [ -n "$path" ] || path=index.html
  body=$(grep -o 'body-[0-9]*' <<<"$line")
  expect "/$path: 200 with its bytes" "$(grep -q ': 200 OK ' <<<"$line" && cmp -s "$work/bodies/$body" "$page_root/$path"; echo $?)"
  expect "/$path: the content security policy" "$(grep -q 'Content-Security-Policy: default-src' <<<"$line"; echo $?)"
  served=$((served + 1))
done <"$work/served.txt"
assets=$(find "$page_root/assets" -maxdepth 1 -name 'index-*' | wc -l)
expect "the page and its entry assets were served ($served requests, $assets entry assets)" "$([ "$served" -gt "$assets" ]; echo $?)"
expect "/ is HTML" "$(grep -q 'request https://velocis.localhost/: 200 OK \[Content-Type: text/html' "$work/transcript.txt"; echo $?)"

# Minimised from outside: the view is hidden, then suspended with a low memory target once the
# page has been quiet for a while; the boost watcher goes on (it raises the game it boosts), and
# its event reaches the page once the window is restored, which resumes the view.
mv "$work/transcript.txt" "$work/page-transcript.txt"
[[ "$access" == O:BA* ]] || rm -rf "$prefix/drive_c/ProgramData/Velocis"
run_velocis 120 VELOCIS_STANDIN_SCENARIO=minimized 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies'
in_order() {  # lines that must appear in this order (each the first match after the one before)
  awk -v n="$#" 'BEGIN { for (i = 1; i < ARGC; i++) want[i] = ARGV[i]; ARGC = 1; at = 1 }
    at <= n && index($0, want[at]) { at++ } END { exit at <= n }' "$@" <"$work/transcript.txt"
}
expect "minimised: velocis.exe ended with status 0 (status $status)" "$([ "$status" -eq 0 ]; echo $?)"
expect "minimised: the view is hidden, given a low memory target, then suspended" \
  "$(in_order "minimised from outside" "controller: visible no" "memory target: low" "TrySuspend" "reached: suspended"; echo $?)"
expect "minimised: the boost watcher goes on while the page is suspended" \
  "$(has "reached: the game raised by the boost while the page is suspended" && has "still suspended: yes"; echo $?)"
expect "minimised: restored, the view gets its memory target back, is shown and resumed" \
  "$(in_order "restored from outside" "memory target: normal" "controller: visible yes" "Resume"; echo $?)"
expect "minimised: the boost's event waits for the restore, then reaches the page" \
  "$(in_order "restored from outside" 'boost-event reached the page: {"event":"boost-event","payload":{"type":"Started"' &&
    ! has "post while suspended"; echo $?)"
expect "minimised: no call reached a slot the stand-in does not implement" "$(! has 'unexpected call'; echo $?)"
mv "$work/transcript.txt" "$work/minimized-transcript.txt"

# The browser fails while the minimised page is suspended: the view made again takes messages.
[[ "$access" == O:BA* ]] || rm -rf "$prefix/drive_c/ProgramData/Velocis"
run_velocis 120 VELOCIS_STANDIN_SCENARIO=suspended-fail 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies'
expect "suspended, then failed: velocis.exe ended with status 0 (status $status)" "$([ "$status" -eq 0 ]; echo $?)"
expect "suspended, then failed: the view made again gets its answers" \
  "$(in_order "reached: suspended" "browser process fails: while suspended" "create #2:" \
    "reached: the answer to the new view's first call"; echo $?)"
cat "$work/transcript.txt" >>"$work/minimized-transcript.txt"
rm -f "$work/transcript.txt"

# The browser process fails: the view is made again once; a second failure ends Velocis with a
# clear error instead of a blank window. (Wine keeps no owner for the data folder Velocis made —
# it reads back the user's — so the next start would refuse it as another account's; on Windows
# the owner stays Administrators. Start from no folder, as on a PC where it is right.)
[[ "$access" == O:BA* ]] || rm -rf "$prefix/drive_c/ProgramData/Velocis"
run_velocis 120 VELOCIS_STANDIN_SCENARIO=fail 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies'
expect "browser failures: exit status $status, not 0" "$([ "$status" -ne 0 ] && [ "$status" -ne 124 ]; echo $?)"
expect "browser failures: the view was made again once" "$(has 'create #2:' && has 'controller: closed' && ! has 'create #3:'; echo $?)"
expect "browser failures: the environment is made again only once the browser's exit was reported" \
  "$(has 'events: BrowserProcessExited handler added' && has "create #2: after the browser's exit was reported"; echo $?)"
expect "browser failures: a clear error" "$(grep -q "browser process failed again after a restart" "$err"; echo $?)"
echo "velocis.exe said: $(tr -d '\r' <"$err")"

# The page's renderer ends: the page is loaded again in the same view. It hangs: after the second
# report the view is made again from the same environment. It ends again: a clear error. Run from
# a folder that also holds a WebView2Loader.dll, which velocis.exe must not use: its own loader
# is the one way to the runtime.
mv "$work/transcript.txt" "$work/fail-transcript.txt"
[[ "$access" == O:BA* ]] || rm -rf "$prefix/drive_c/ProgramData/Velocis"
mkdir -p "$work/program" && cp "$exe" "$work/program/velocis.exe" && cp "$standin_dll" "$work/program/WebView2Loader.dll"
exe_used=$exe exe="$work/program/velocis.exe"
run_velocis 120 VELOCIS_STANDIN_SCENARIO=crash 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies'
exe=$exe_used
expect "page crashes: a WebView2Loader.dll beside velocis.exe is not used" \
  "$(has 'create #1: first argument 1, runtime type 0'; echo $?)"
expect "page crashes: exit status $status, not 0" "$([ "$status" -ne 0 ] && [ "$status" -ne 124 ]; echo $?)"
expect "page crashes: the renderer's end reloads the page in the same view" \
  "$(has 'navigation #2 (controller #1, environment #1)'; echo $?)"
expect "page crashes: one unresponsive report changes nothing" \
  "$(has 'after one unresponsive report: navigation #2, controller #1'; echo $?)"
expect "page crashes: the second one makes the view again from the same environment" \
  "$(has 'controller: closed' && has 'navigation #3 (controller #2, environment #1)' && ! has 'create #2:'; echo $?)"
expect "page crashes: a renderer that ends again ends Velocis with a clear error" \
  "$(has 'render process exits again' && grep -q "the page's renderer process ended again after a reload" "$err"; echo $?)"
expect "page crashes: no call reached a slot the stand-in does not implement" "$(! has 'unexpected call'; echo $?)"
echo "velocis.exe said: $(tr -d '\r' <"$err")"

# Restarted as administrator from the limited-mode notice: the window starts its own file again
# (tests/win32/elevate_test.cpp runs that Shell call with its arguments), the page hears it, and
# the window closes as from its close button. The copy is not followed here: under this Wine it
# never reached the stand-in's page. Wine asks no one, so a declined prompt is not played.
mv "$work/transcript.txt" "$work/crash-transcript.txt"
[[ "$access" == O:BA* ]] || rm -rf "$prefix/drive_c/ProgramData/Velocis"
status=0
env VELOCIS_NO_DIALOGS=1 VELOCIS_STANDIN_SCENARIO=restart 'VELOCIS_STANDIN_TRANSCRIPT=C:\velocis-window-test\transcript.txt' \
  'VELOCIS_STANDIN_BODIES=C:\velocis-window-test\bodies' timeout 120 "${wine[@]}" "$exe" --standin-argument "two words" \
  >/dev/null 2>"$err" || status=$?
expect "restart: velocis.exe ended with status 0 (status $status)" "$([ "$status" -eq 0 ]; echo $?)"
expect "restart: the page heard it restarted before the window closed" \
  "$(in_order 'first: command line' 'post on the window thread: {"id":1,"ok":{"restarted":true}}'; echo $?)"
expect "restart: no call reached a slot the stand-in does not implement" "$(! has 'unexpected call'; echo $?)"

# Resources of the binary.
command -v wrestool >/dev/null || { echo "wrestool is missing: scripts/setup installs icoutils"; exit 1; }
check() {  # what, text, pattern
  expect "$1 has $3" "$(grep -qa -- "$3" <<<"$2"; echo $?)"
}
manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
check manifest "$manifest" 'requestedExecutionLevel level="requireAdministrator"'
check manifest "$manifest" '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>'
check manifest "$manifest" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
check manifest "$manifest" '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'
check manifest "$manifest" '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'
# The version strings are UTF-16 with NUL padding between key and value.
resources=$(wrestool -x --raw --type=16 "$exe" | tr -d '\000')
check version "$resources" "ProductNameVelocis"
check version "$resources" "FileDescriptionVelocis PC game optimizer"
project_version=$(sed -n 's/^project(velocis VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
check version "$resources" "ProductVersion$project_version"
check version "$resources" "FileVersion$project_version"
check manifest "$manifest" "name=\"com.velocis.optimizer\" version=\"$project_version.0\""
expect "an icon group" "$(wrestool -l --type=14 "$exe" | grep -q "type=14"; echo $?)"
# velocis.exe needs no file that we do not build.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
expect "velocis.exe does not import WebView2Loader.dll" "$(! grep -q webview2loader <<<"$imports"; echo $?)"


if [ "$failures" -gt 0 ]; then
  echo "--- the stand-in's transcript of the page:"; cat "$work/page-transcript.txt"
  echo "--- and minimised:"; cat "$work/minimized-transcript.txt" 2>/dev/null
  echo "--- and of the browser failures:"; cat "$work/fail-transcript.txt" 2>/dev/null
  echo "--- and of the page crashes:"; cat "$work/crash-transcript.txt" 2>/dev/null
  echo "--- and of the restart:"; cat "$work/transcript.txt" 2>/dev/null
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
