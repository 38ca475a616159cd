// The tokenizer. Only two characters mean anything here: the space, which
// separates tokens, and the double quote, which turns quoting on and off so
// that a name with spaces stays one token.

#include "command/tokenizer.h"

#include <cstddef>

#include "command/command_state.h"
#include "command/line_console.h"

bool IsTrimChar(char character, bool spaces_only) {
  return character == ' ' || (!spaces_only && character == '"');
}

// The working copy is the stretch [first, last) of the text. A pass strips one
// trim character at each end; when an end still shows one afterwards, further
// passes strip spaces and double quotes alike. So with `spaces_only` set:
//
//   text          result     why
//   ------------  ---------  ------------------------------------------
//   ␣"a␣b"␣       "a␣b"      one space at each end, the quotes stay
//   ␣␣"a␣b"       a␣b        a space is left, so all runs go
//   "␣"           "␣"        no space at either end
//
// Every further pass removes at least one character, so the work is linear in
// the length of the runs at the ends.
std::string TrimToken(const std::string& text, bool spaces_only) {
  std::size_t first = 0;
  std::size_t last = text.size();
  // The rule of the current pass: the caller's for the first, spaces and
  // double quotes alike for every further one.
  bool pass_spaces_only = spaces_only;
  if (first == last) return std::string();
  for (;;) {
    if (IsTrimChar(text[first], pass_spaces_only)) {
      ++first;
      if (first == last) return std::string();
    }
    if (IsTrimChar(text[last - 1], pass_spaces_only)) --last;
    bool end_left =
        first != last && (IsTrimChar(text[first], pass_spaces_only) ||
                          IsTrimChar(text[last - 1], pass_spaces_only));
    if (!end_left) return text.substr(first, last - first);
    pass_spaces_only = false;
  }
}

bool HasSpace(const std::string& text) {
  return text.find(' ') != std::string::npos;
}

namespace {

// Scans RestText for the end of the first token: a space outside quotes (it
// belongs to the raw token) or the last character. Quoting is on from the
// start when the text begins with a double quote, and every later double quote
// flips it.
std::size_t ScanTokenEnd(const std::string& rest) {
  std::size_t position = 0;
  bool in_quote = rest[0] == '"';
  while (position + 1 < rest.size() && (rest[position] != ' ' || in_quote)) {
    ++position;
    if (rest[position] == '"') in_quote = !in_quote;
  }
  return position;
}

}  // namespace

std::string NextToken() {
  std::string& rest = CommandState.RestText;
  if (rest.empty()) return std::string();
  std::size_t end = ScanTokenEnd(rest);
  std::string raw = rest.substr(0, end + 1);
  rest = TrimToken(rest.substr(end + 1), true);
  return TrimToken(raw, false);
}

std::string LowerCaseLetters(std::string text) {
  for (char& character : text) {
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  }
  return text;
}

std::string ReadAnswer() {
  InputLine(&CommandState.CommandText);
  return TrimToken(LowerCaseLetters(CommandState.CommandText), false);
}
