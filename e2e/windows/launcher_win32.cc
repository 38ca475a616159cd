// The launcher of the end-to-end tests: it starts the Windows program with a
// raw command line of the test's choosing, which no shell or emulator may
// rewrite on the way, and can start it without a standard input or output
// handle, or send it Ctrl+C as a user at its console would. Its exit code is
// the program's.
//
//   snipwell_e2e_launcher [--no-input] [--no-output] [--control-c FILE]
//                         PROGRAM TAIL_FILE
//
// The program's command line is the full path of PROGRAM between double
// quotes, followed by the bytes of TAIL_FILE exactly as they are. The
// program gets the launcher's own standard handles, or a null handle for
// each one that an option leaves out.
//
// With --control-c, the launcher starts the program in a console of its own
// (a new one, which under wine has no window), and once FILE exists sends
// Ctrl+C to that console (GenerateConsoleCtrlEvent), which it ignores itself.
// It then writes the line "snipwell_e2e_launcher: Ctrl+C sent, exit code
// 0xXXXXXXXX" on standard error, with the program's full exit code, which
// an exit status of POSIX cuts to 8 bits. A program that ends before FILE
// exists gets no Ctrl+C, and the line says so.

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
  const char* control_c_file = nullptr;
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
    } else if (std::strcmp(argv[index], "--control-c") == 0 &&
               index + 1 < argc) {
      request->control_c_file = argv[++index];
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

// The launcher's own standard handles, as it was started with them.
struct StandardHandles {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
};

bool WriteError(HANDLE error, const std::string& line) {
  DWORD written = 0;
  return WriteFile(error, line.data(), static_cast<DWORD>(line.size()),
                   &written, nullptr) != 0;
}

// Puts the launcher, and so the program that it starts, in a console of its
// own, whose every process a Ctrl+C of the console reaches.
bool UseConsoleOfItsOwn() {
  FreeConsole();
  return AllocConsole() != 0;
}

// Waits until the file exists, then sends Ctrl+C to the console, having the
// launcher ignore it. False when the program ended first, or the event
// could not be sent. Ignoring Ctrl+C only now keeps the program, which
// would inherit it, from ignoring it too.
bool SendControlC(const char* file, HANDLE process) {
  while (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    if (WaitForSingleObject(process, 1) != WAIT_TIMEOUT) return false;
  }
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

// Starts the program and waits for its end; false when it cannot start.
bool LaunchProgram(const Request& request, const StandardHandles& handles,
                   const std::string& application, const std::string& line,
                   DWORD* exit_code) {
  // CreateProcessA may write into the command line it is given.
  std::string writable_line = line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = request.no_input ? nullptr : handles.input;
  startup.hStdOutput = request.no_output ? nullptr : handles.output;
  startup.hStdError = handles.error;
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(application.c_str(), writable_line.data(), nullptr,
                     nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    return false;
  }
  CloseHandle(process.hThread);
  bool sent = request.control_c_file != nullptr &&
              SendControlC(request.control_c_file, process.hProcess);
  WaitForSingleObject(process.hProcess, INFINITE);
  bool known = GetExitCodeProcess(process.hProcess, exit_code) != 0;
  CloseHandle(process.hProcess);
  if (request.control_c_file != nullptr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX",
                  static_cast<unsigned long>(*exit_code));
    WriteError(handles.error, std::string("snipwell_e2e_launcher: Ctrl+C ") +
                                  (sent ? "sent" : "not sent") +
                                  ", exit code " + code + "\n");
  }
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (!ParseRequest(argc, argv, &request)) {
    std::fprintf(stderr,
                 "usage: snipwell_e2e_launcher [--no-input] [--no-output] "
                 "[--control-c FILE] PROGRAM TAIL_FILE\n");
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
  StandardHandles handles;
  if (request.control_c_file != nullptr && !UseConsoleOfItsOwn()) {
    return Fail("cannot make a console of its own");
  }
  DWORD exit_code = 0;
  if (!LaunchProgram(request, handles, application,
                     "\"" + application + "\"" + tail, &exit_code)) {
    return Fail("cannot run the program");
  }
  return static_cast<int>(exit_code);
}
