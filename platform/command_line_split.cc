// The splitting of a raw command line into arguments. It works on bytes and
// a character step only, and calls nothing of the system.

#include "platform/command_line_split.h"

#include <cstring>
#include <utility>

namespace platform {

namespace {

bool IsBlank(char character) {
  unsigned char byte = static_cast<unsigned char>(character);
  return byte >= 1 && byte <= 32;
}

// Steps over the character at `position`, which lies before `end`. The step
// is clamped into the rest of the line: one that stands still would scan
// forever, and one that jumps past the terminating NUL (a lead byte right
// before it, taken as two bytes by a careless step) would read beyond the
// line.
const char* StepOver(const char* position, const char* end,
                     NextCharacterStep next_character) {
  const char* next = next_character(position);
  if (next <= position) return position + 1;
  if (next > end) return end;
  return next;
}

// Skips the blanks and the empty pairs of double quotes before an argument.
// Blanks and double quotes are single bytes in every ANSI code page, and no
// lead byte of a double-byte character is one of them, so stepping by bytes
// here is stepping by characters.
const char* SkipSeparators(const char* position, const char* end) {
  for (;;) {
    while (position < end && IsBlank(*position)) ++position;
    if (end - position < 2 || position[0] != '"' || position[1] != '"') {
      return position;
    }
    position += 2;
  }
}

// Takes the argument that starts at `*position` and moves past it. A double
// quote turns the quoted stretch on or off and is not part of the argument;
// a quoted stretch that is never closed runs to the end of the line.
std::string TakeArgument(const char** position, const char* end,
                         NextCharacterStep next_character) {
  std::string argument;
  const char* at = *position;
  bool quoted = false;
  while (at < end && (quoted || !IsBlank(*at))) {
    if (*at == '"') {
      quoted = !quoted;
      ++at;
      continue;
    }
    const char* next = StepOver(at, end, next_character);
    argument.append(at, next);
    at = next;
  }
  *position = at;
  return argument;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* raw,
                                          NextCharacterStep next_character) {
  std::vector<std::string> arguments;
  if (raw == nullptr) return arguments;
  const char* end = raw + std::strlen(raw);
  const char* position = SkipSeparators(raw, end);
  // The program's name comes first and is not part of the command.
  TakeArgument(&position, end, next_character);
  for (;;) {
    position = SkipSeparators(position, end);
    std::string argument = TakeArgument(&position, end, next_character);
    // An argument comes out empty only at the end of the line: when nothing
    // is left after the separators, or only a lone double quote.
    if (argument.empty()) return arguments;
    arguments.push_back(std::move(argument));
  }
}

}  // namespace platform
