// For the Wine tiers: exits 0 when the desktop's shell view answers through the shell's window
// list, as it does on a PC before any program starts, and 1 when it does not yet. Wine's desktop
// registers its window list some seconds after its first window; the tiers ask again, each
// time from a new process (a second ask in a process whose first one failed can wait forever).
#ifdef _WIN32
#include <windows.h>
#include <exdisp.h>
#include <shlobj.h>

namespace {

bool desktop_answers() {
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows))))
    return false;
  VARIANT location;
  VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root;
  VariantInit(&root);
  long window = 0;
  IDispatch* desktop = nullptr;
  HRESULT hr = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktop);
  if (desktop != nullptr) desktop->Release();
  windows->Release();
  return hr == S_OK;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return desktop_answers() ? 0 : 1;
}
#else
int main() { return 0; }  // Windows only: nothing to wait for elsewhere
#endif
