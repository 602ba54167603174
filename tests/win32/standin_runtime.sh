# Sourced by the Wine tests: installs the stand-in WebView2 runtime (tests/win32/webview2_standin)
# into a prefix as a per-machine runtime lays itself out — the HKLM client key and the folder
# below Program Files (x86); and waits for Wine's desktop.
standin_version=131.0.2903.70
standin_machine_key='HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

standin_runtime_folder() {  # prefix
  echo "$1/drive_c/Program Files (x86)/Microsoft/EdgeWebView/Application/$standin_version"
}

install_standin_runtime() {  # wine-run command, prefix, EmbeddedBrowserWebView.dll, msedgewebview2.exe
  local wine_run=$1 prefix=$2 dll=$3 exe=$4 folder
  folder=$(standin_runtime_folder "$prefix")
  mkdir -p "$folder/EBWebView/x64"
  cp "$exe" "$folder/msedgewebview2.exe"
  cp "$dll" "$folder/EBWebView/x64/EmbeddedBrowserWebView.dll"
  VELOCIS_WINEPREFIX="$prefix" "$wine_run" reg add "$standin_machine_key" /v pv /d "$standin_version" /f >/dev/null 2>&1
}

# Windows need a display: the Wine tiers run Xvfb (scripts/virtual-display.sh) and export
# DISPLAY. Wine's desktop comes up with the first program that makes a window; the test waits
# for it with notepad, so that a slow start is not taken for a fault of the test's own program.
wine_desktop_ready() {  # wine-run command, prefix
  local try status
  if [ -z "${DISPLAY:-}" ]; then
    echo "no display: run the Wine tests through scripts/wine-tier, which starts Xvfb"
    return 1
  fi
  for try in $(seq 1 5); do
    status=0
    VELOCIS_WINEPREFIX="$2" timeout 6 "$1" notepad >/dev/null 2>&1 </dev/null || status=$?
    [ "$status" = 124 ] && return 0
    sleep 2
  done
  echo "the Wine desktop did not come up on $DISPLAY: no window could be made"
  return 1
}

remove_standin_runtime() {  # wine-run command, prefix
  rm -rf "$(standin_runtime_folder "$2")"
  VELOCIS_WINEPREFIX="$2" "$1" reg delete "$standin_machine_key" /f >/dev/null 2>&1
}
