# Sourced by the Wine tests: installs the stand-in WebView2 runtime (tests/win32/webview2_standin)
# into a prefix as a per-machine runtime lays itself out — the HKLM client key and the folder
# below Program Files (x86) — and turns on Wine's null graphics driver, which draws nothing and
# keeps every window call working without a display.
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
  VELOCIS_WINEPREFIX="$prefix" "$wine_run" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
}

remove_standin_runtime() {  # wine-run command, prefix
  rm -rf "$(standin_runtime_folder "$2")"
  VELOCIS_WINEPREFIX="$2" "$1" reg delete "$standin_machine_key" /f >/dev/null 2>&1
}
