/*
 * Finds whose desktop it is and where their profile lies, asking the lookups in order: the shell's
 * account first, then the desktop session's user. profile_folder_of turns a recorded
 * ProfileImagePath into a checked absolute folder. A profile failure is kept inside the result for
 * a shell account but fails the whole lookup for a session user.
 */
#include "platform/desktop_user.h"

#include "base/text.h"

namespace velocis {

namespace {

// A part fails when it is empty, ".", "..", ends in a dot or space, or holds a control character
// or one of /:*?"<>|. So "Users" passes and "Users." fails.
bool plain_part(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ') return false;
  for (unsigned char c : part)
    if (c < 0x20 || std::string_view("/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) return false;
  return true;
}

// Gives "DOMAIN\name" in quotes, or just the quoted name when the domain is empty.
std::string quoted(const AccountName& account) {
  return "\"" + (account.domain.empty() ? account.name : account.domain + "\\" + account.name) + "\"";
}

}  // namespace

OsResult<std::string> profile_folder_of(std::string_view written, std::string_view windows_folder) {
  std::string profile;
  // Each %NAME% pair is replaced and other characters are copied. With windows_folder
  // "C:\Windows", "%SystemDrive%\Users\Gamer" becomes "C:\Users\Gamer". A lone % or any other name
  // fails.
  for (std::size_t at = 0; at < written.size();) {
    if (written[at] != '%') {
      profile += written[at++];
      continue;
    }
    auto end = written.find('%', at + 1);
    if (end == std::string_view::npos) return os_fail(win_error::invalid_data);
    auto name = written.substr(at + 1, end - at - 1);
    if (ascii_iequals(name, "SystemDrive"))
      profile += windows_folder.substr(0, 2);
    else if (ascii_iequals(name, "SystemRoot"))
      profile += windows_folder;
    else
      return os_fail(win_error::invalid_data);
    at = end + 1;
  }
  // Needs more than three characters, so a bare "C:\" fails: at least one part must follow the
  // drive.
  bool drive = profile.size() > 3 &&
               ((profile[0] >= 'A' && profile[0] <= 'Z') || (profile[0] >= 'a' && profile[0] <= 'z')) &&
               profile[1] == ':' && profile[2] == '\\';
  if (!drive) return os_fail(win_error::invalid_data);
  // The `<=` checks the part after the last backslash too, so a trailing backslash gives an empty
  // part and fails.
  for (std::size_t at = 3; at <= profile.size();) {
    auto end = profile.find('\\', at);
    if (end == std::string::npos) end = profile.size();
    if (!plain_part(std::string_view(profile).substr(at, end - at))) return os_fail(win_error::invalid_data);
    at = end + 1;
  }
  return profile;
}

Result<DesktopAccount> find_desktop_account(const DesktopUserLookups& lookups) {
  auto profile_of = [&](const std::string& sid) -> OsResult<std::string> {
    auto written = TRY(lookups.profile_image_path(sid));
    return profile_folder_of(written, lookups.windows_folder);
  };
  auto shell = lookups.shell_sid();
  // The profile's error is kept in the account rather than failing the lookup.
  if (shell) return DesktopAccount{*shell, profile_of(*shell), true};

  // Prefix shared by every session-side failure, saying why the shell's account was not used.
  std::string says =
      "the person signed in at the desktop cannot be found: the desktop shell's account cannot be read (" +
      (shell.error().code == win_error::no_desktop_user ? std::string("no desktop shell is running")
                                                        : os_error_text(shell.error())) +
      "), and ";
  auto console = lookups.session_user();
  if (!console)
    return fail(says + "the desktop session's user cannot be read (" + os_error_text(console.error()) + ")");
  if (console->name.empty()) return fail(says + "nobody is signed in at the desktop session");
  auto sid = lookups.sid_of(*console);
  if (!sid)
    return fail(says + "the desktop session's user " + quoted(*console) + " names no account here (" +
                os_error_text(sid.error()) + ")");
  auto written = lookups.profile_image_path(*sid);
  if (!written)
    return fail(says + "the profile folder of the desktop session's user " + quoted(*console) + " (" + *sid +
                ") is not in the machine's profile list (" + os_error_text(written.error()) + ")");
  auto profile = profile_folder_of(*written, lookups.windows_folder);
  if (!profile)
    return fail(says + "the profile folder of the desktop session's user " + quoted(*console) + " (" + *sid +
                ") is recorded as \"" + *written + "\", which is not an absolute folder on a drive");
  // from_shell false: no token of theirs is held.
  return DesktopAccount{*sid, std::move(profile), false};
}

}  // namespace velocis
