// Stands for the runtime's browser executable: the runtime search only looks for the file. The
// window test also runs a copy of it as a game: "--stay N" keeps it running for N seconds.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--stay") == 0) Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
  return 0;
}
