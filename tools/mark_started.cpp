// Test stand-in for a program opened through the desktop's shell: writes the folder it was
// started in to "started.txt" in that folder, and ends.
#include <filesystem>
#include <fstream>

int main() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return 1;
  std::ofstream(folder / "started.txt") << folder.string();
  return 0;
}
