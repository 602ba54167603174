// HTTP GET through WinHTTP. Certificate checks stay as Windows does them (no SECURITY_FLAG_IGNORE_*),
// TLS 1.2 or later, and a redirect never goes from https to http. Which schemes are allowed at
// all is the updater's rule (https only in production), above this seam.
#include "platform/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "base/url.h"
#include "velocis_version.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis {

namespace {

using win32::Owned;
using win32::wide;

inline void close_internet(HINTERNET h) { WinHttpCloseHandle(h); }
inline HINTERNET no_internet() { return nullptr; }
using UniqueInternet = Owned<HINTERNET, close_internet, no_internet>;

// WinHTTP's codes (12001–12186) have their texts in winhttp.dll, not in the system table.
std::string winhttp_error(std::string_view step, DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  // FORMAT_MESSAGE_FROM_HMODULE replaces the system table only for codes in the WinHTTP range, and
  // only when winhttp.dll is loaded.
  if (module != nullptr && code >= 12000 && code < 13000)
    flags = (flags & ~FORMAT_MESSAGE_FROM_SYSTEM) | FORMAT_MESSAGE_FROM_HMODULE;
  DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // On failure FormatMessageW returns 0 and leaves buffer null, which gives an empty message and
  // the generic text below.
  std::wstring message(buffer != nullptr ? buffer : L"", length);
  if (buffer != nullptr) LocalFree(buffer);
  // Strips the CR, LF and spaces that FormatMessage leaves at the end, so the text fits on one
  // line; for example, "Timed out\r\n" becomes "Timed out".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  std::string text = message.empty() ? "WinHTTP error" : win32::narrow(message);
  return std::string(step) + ": " + text + " (os error " + std::to_string(code) + ")";
}

class WinHttpClient final : public HttpClient {
 public:
  Result<void> get(std::string_view url, const std::function<void(const HttpHead&)>& on_head,
                   const std::function<Result<void>(std::string_view)>& on_chunk) override {
    auto parsed = parse_http_url(url);
    if (!parsed) return fail("not a valid address: " + std::string(url) + ": " + parsed.error());
    // Only an exact "https" sets WINHTTP_FLAG_SECURE below; any other scheme is sent without TLS.
    bool secure = parsed->scheme == "https";

    UniqueInternet session(WinHttpOpen(L"Velocis/" VELOCIS_VERSION_WIDE, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail(winhttp_error("WinHttpOpen", GetLastError()));
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      // Windows 10 before 1903 does not know TLS 1.3.
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      // The fallback's result is not checked; if it fails, the session keeps the Windows default
      // protocols.
      WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    // Allows 15 seconds each to resolve and connect, and 30 seconds each to send and receive, all
    // given in milliseconds.
    WinHttpSetTimeouts(session.get(), 15000, 15000, 30000, 30000);

    UniqueInternet connection(WinHttpConnect(session.get(), wide(parsed->host).c_str(), parsed->port, 0));
    if (!connection) return fail(winhttp_error("WinHttpConnect", GetLastError()));
    UniqueInternet request(WinHttpOpenRequest(connection.get(), L"GET", wide(parsed->target).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return fail(winhttp_error("WinHttpOpenRequest", GetLastError()));
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    // Set on the request before sending, so it covers every redirect WinHTTP follows for it. Its
    // result is not checked.
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return fail(winhttp_error("WinHttpSendRequest", GetLastError()));
    if (!WinHttpReceiveResponse(request.get(), nullptr))
      return fail(winhttp_error("WinHttpReceiveResponse", GetLastError()));

    DWORD status = 0, size = sizeof status;
    // WINHTTP_QUERY_FLAG_NUMBER returns the status as a DWORD instead of text, so status and size
    // describe a DWORD buffer.
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return fail(winhttp_error("WinHttpQueryHeaders", GetLastError()));
    // Any answer other than 200, including other 2xx codes, fails before on_head is called.
    if (status != 200) return fail("the server answered HTTP " + std::to_string(status) + " for " + std::string(url));

    HttpHead head{status, std::nullopt};
    wchar_t length[32] = {};
    // The size is in bytes. A header longer than 31 characters makes the query fail, and
    // content_length then stays empty.
    size = sizeof length;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
      wchar_t* end = nullptr;
      unsigned long long value = wcstoull(length, &end, 10);
      // Accepted only when the whole text parses; "1024" gives 1024, while "12ab" or an empty
      // header leaves content_length unset.
      if (end != length && *end == L'\0') head.content_length = value;
    }
    on_head(head);

    // One 64 KiB buffer is reused for every read, so each chunk view is valid only during its
    // on_chunk call.
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(request.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got))
        return fail(winhttp_error("WinHttpReadData", GetLastError()));
      // A read of zero bytes marks the end of the body and is the loop's only successful exit.
      if (got == 0) return {};
      // A failing on_chunk stops the download and returns its error, and the owned handles close
      // as they go out of scope.
      TRY(on_chunk(std::string_view(chunk.data(), got)));
    }
  }
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client() { return std::make_unique<WinHttpClient>(); }

}  // namespace velocis
