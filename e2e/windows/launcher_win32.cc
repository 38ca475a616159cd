// The launcher of the end-to-end tests: it starts the Windows program with a
// raw command line of the test's choosing, which no shell or emulator may
// rewrite on the way, and can start it without a standard input or output
// handle. Its exit code is the program's.
//
//   snipwell_e2e_launcher [--no-input] [--no-output] PROGRAM TAIL_FILE
//
// The program's command line is the full path of PROGRAM between double
// quotes, followed by the bytes of TAIL_FILE exactly as they are. The
// program gets the launcher's own standard handles, or a null handle for
// each one that an option leaves out.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The exit code when the launcher itself fails; the program never uses it.
constexpr int kLauncherFailure = 120;

struct Request {
  bool no_input = false;
  bool no_output = false;
  const char* program = nullptr;
  const char* tail_file = nullptr;
};

int Fail(const char* what) {
  std::fprintf(stderr, "snipwell_e2e_launcher: %s (error %lu)\n", what,
               GetLastError());
  return kLauncherFailure;
}

// Takes the options first, then exactly the two names.
bool ParseRequest(int argc, char** argv, Request* request) {
  int index = 1;
  for (; index < argc && argv[index][0] == '-'; ++index) {
    if (std::strcmp(argv[index], "--no-input") == 0) {
      request->no_input = true;
    } else if (std::strcmp(argv[index], "--no-output") == 0) {
      request->no_output = true;
    } else {
      return false;
    }
  }
  if (argc - index != 2) return false;
  request->program = argv[index];
  request->tail_file = argv[index + 1];
  return true;
}

// The whole content of a file, byte for byte.
bool ReadWholeFile(const char* name, std::string* bytes) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  bool read = true;
  for (;;) {
    DWORD received = 0;
    read = ReadFile(file, chunk, sizeof chunk, &received, nullptr) != 0;
    if (!read || received == 0) break;
    bytes->append(chunk, received);
  }
  CloseHandle(file);
  return read;
}

bool FullPath(const char* name, std::string* path) {
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return false;
  path->assign(buffer, length);
  return true;
}

// Starts the program and waits for its end; false when it cannot start.
bool LaunchProgram(const Request& request, const std::string& application,
                   const std::string& line, DWORD* exit_code) {
  // CreateProcessA may write into the command line it is given.
  std::string writable_line = line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput =
      request.no_input ? nullptr : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput =
      request.no_output ? nullptr : GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(application.c_str(), writable_line.data(), nullptr,
                     nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    return false;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  bool known = GetExitCodeProcess(process.hProcess, exit_code) != 0;
  CloseHandle(process.hProcess);
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (!ParseRequest(argc, argv, &request)) {
    std::fprintf(stderr,
                 "usage: snipwell_e2e_launcher [--no-input] [--no-output] "
                 "PROGRAM TAIL_FILE\n");
    return kLauncherFailure;
  }
  std::string tail;
  if (!ReadWholeFile(request.tail_file, &tail)) {
    return Fail("cannot read the command line");
  }
  std::string application;
  if (!FullPath(request.program, &application)) {
    return Fail("cannot find the program");
  }
  DWORD exit_code = 0;
  if (!LaunchProgram(request, application, "\"" + application + "\"" + tail,
                     &exit_code)) {
    return Fail("cannot run the program");
  }
  return static_cast<int>(exit_code);
}
