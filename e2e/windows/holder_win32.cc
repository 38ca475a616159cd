// The holder of the end-to-end tests: another Windows program that keeps a
// file open while the program under test runs, so that the program meets the
// file as one in use.
//
//   snipwell_e2e_holder read|write|readwrite FILE
//
// It opens FILE with that access and lets everyone else read, write and
// delete it: a refusal of the program's own open then comes from the
// program's share mode alone. Once the file is open it writes the line
// "holding" on standard output, and it keeps the file open until its standard
// input ends. A failed open is told by a line on standard error and exit
// code 1.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The access that the word asks for, or 0 for an unknown word.
DWORD Access(const char* word) {
  if (std::strcmp(word, "read") == 0) return GENERIC_READ;
  if (std::strcmp(word, "write") == 0) return GENERIC_WRITE;
  if (std::strcmp(word, "readwrite") == 0) return GENERIC_READ | GENERIC_WRITE;
  return 0;
}

bool WriteLine(const char* line) {
  DWORD written = 0;
  DWORD length = static_cast<DWORD>(std::strlen(line));
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written,
                   nullptr) != 0 &&
         written == length;
}

// Reads standard input until it ends or fails.
void WaitForEndOfInput() {
  char chunk[256];
  DWORD received = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk,
                  &received, nullptr) != 0 &&
         received > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  DWORD access = argc == 3 ? Access(argv[1]) : 0;
  if (access == 0) {
    std::fprintf(stderr,
                 "usage: snipwell_e2e_holder read|write|readwrite "
                 "FILE\n");
    return 2;
  }
  HANDLE file = CreateFileA(
      argv[2], access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "snipwell_e2e_holder: cannot open %s (error %lu)\n",
                 argv[2], GetLastError());
    return 1;
  }
  bool told = WriteLine("holding\n");
  if (told) WaitForEndOfInput();
  CloseHandle(file);
  return told ? 0 : 1;
}
