/*
 * Turns a Windows error code produced by the simulated PC into the message Windows shows for it,
 * with " (os error N)" appended. Codes outside the table get a generic "Unknown error" text that
 * still carries the code.
 */
#include "base/os_error.h"
#include "platform/desktop_user.h"

namespace velocis {

// The texts Windows gives for the codes the simulated PC produces, so that the page reads
// the same on both platforms.
std::string os_error_text(std::uint32_t code) {
  // Checked before the table because this code's text comes from the shared desktop-user message
  // rather than a literal here.
  if (code == win_error::no_desktop_user) return std::string(no_desktop_user_text) + " (os error 1312)";
  const char* text;
  switch (code) {
    case 1: text = "Incorrect function."; break;
    case 2: text = "The system cannot find the file specified."; break;
    case 3: text = "The system cannot find the path specified."; break;
    case 5: text = "Access is denied."; break;
    case 13: text = "The data is invalid."; break;
    case 31: text = "A device attached to the system is not functioning."; break;
    case 32: text = "The process cannot access the file because it is being used by another process."; break;
    case 87: text = "The parameter is incorrect."; break;
    case 112: text = "There is not enough space on the disk."; break;
    case 123: text = "The filename, directory name, or volume label syntax is incorrect."; break;
    case 145: text = "The directory is not empty."; break;
    case 183: text = "Cannot create a file when that file already exists."; break;
    case 206: text = "The filename or extension is too long."; break;
    case 234: text = "More data is available."; break;
    case 259: text = "No more data is available."; break;
    case 681: text = "The create operation stopped after reaching a symbolic link."; break;
    case 1307: text = "This security ID may not be assigned as the owner of this object."; break;
    case 1314: text = "A required privilege is not held by the client."; break;
    case 1813: text = "The specified resource type cannot be found in the image file."; break;
    // Returns straight away because there is no table text to join. For example, 9999 gives
    // "Unknown error 9999 (os error 9999)".
    default: return "Unknown error " + std::to_string(code) + " (os error " + std::to_string(code) + ")";
  }
  // For example, code 5 gives "Access is denied. (os error 5)".
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace velocis
