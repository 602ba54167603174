// Test stand-in for a Windows tool: prints its arguments, as Windows decoded them, as a JSON
// array on stdout. With "--act" it follows steps instead: out HEX, err HEX (raw bytes to a
// stream), fill N (N bytes to each stream, to show that both pipes are drained), job 1 (which
// job it runs in, on Windows), env 1 (its current folder and environment, as JSON), exit N.
#include <algorithm>
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string hex_bytes(std::string_view hex) {
  std::string bytes;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  return bytes;
}

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
  return s;
}
#endif

// {"folder": current folder, "environment": {"NAME": "value", ...}} in the block's order.
std::string environment_json() {
  std::vector<std::string> entries;
  std::string folder;
#ifdef _WIN32
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) entries.push_back(utf8(at));
    FreeEnvironmentStringsW(block);
  }
  wchar_t current[MAX_PATH];
  if (GetCurrentDirectoryW(MAX_PATH, current) != 0) folder = utf8(current);
#else
  for (char** at = environ; *at != nullptr; ++at) entries.emplace_back(*at);
  char current[4096];
  if (getcwd(current, sizeof current) != nullptr) folder = current;
#endif
  std::string out = "{\"folder\":" + json_string(folder) + ",\"environment\":{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto split = entries[i].find('=', 1);  // "=C:=C:\x" names a drive's folder
    out += (i ? "," : "") + json_string(entries[i].substr(0, split)) + ":" +
           json_string(split == std::string::npos ? "" : entries[i].substr(split + 1));
  }
  return out + "}}";
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide[i]));
  LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = arguments(argc, argv);
  if (!args.empty() && args[0] == "--act") {
    int status = 0;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const auto& verb = args[i];
      const auto& value = args[i + 1];
      if (verb == "out") {
        auto b = hex_bytes(value);
        std::fwrite(b.data(), 1, b.size(), stdout);
      } else if (verb == "err") {
        auto b = hex_bytes(value);
        std::fwrite(b.data(), 1, b.size(), stderr);
      } else if (verb == "fill") {
        std::string out(std::strtoul(value.c_str(), nullptr, 10), 'o'), err(out.size(), 'e');
        // Interleaved chunks: a runner that drains one pipe only would stall here.
        for (std::size_t at = 0; at < out.size(); at += 4096) {
          auto n = std::min<std::size_t>(4096, out.size() - at);
          std::fwrite(out.data() + at, 1, n, stdout);
          std::fwrite(err.data() + at, 1, n, stderr);
          std::fflush(stdout);
          std::fflush(stderr);
        }
      } else if (verb == "job") {
#ifdef _WIN32
        // Whether this process runs in a job, and the job's limit flags as it reads them.
        BOOL in_job = FALSE;
        IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        if (in_job)
          QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr);
        if (in_job)
          std::fprintf(stdout, "job: in a job, limits 0x%lx",
                       static_cast<unsigned long>(limits.BasicLimitInformation.LimitFlags));
        else
          std::fputs("job: none", stdout);
#endif
      } else if (verb == "env") {
        auto text = environment_json();
        std::fwrite(text.data(), 1, text.size(), stdout);
      } else if (verb == "exit")
        status = static_cast<int>(std::strtoul(value.c_str(), nullptr, 10));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + json_string(args[i]);
  out += "]";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
