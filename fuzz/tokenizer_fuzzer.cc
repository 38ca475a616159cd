// Fuzz target for the tokenizer. For any command text: the opening trim and
// every NextToken call return, a token never begins or ends with a space or a
// double quote, RestText never grows, never begins or ends with a space and
// never ends with a double quote, and the tokens are found in the text in
// order.

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/command_state.h"
#include "command/tokenizer.h"
#include "fuzz/check.h"

namespace {

using fuzz::Check;

bool EndsWithTrimChar(const std::string& text, bool spaces_only) {
  return !text.empty() && (IsTrimChar(text.front(), spaces_only) ||
                           IsTrimChar(text.back(), spaces_only));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string& rest = CommandState.RestText;
  rest = TrimToken(text, false);
  Check(!EndsWithTrimChar(rest, false), "the opening trim left a trim char");
  std::size_t found_up_to = 0;
  // Every call takes at least one character until RestText is empty.
  for (std::size_t call = 0; call <= size + 1; ++call) {
    std::size_t before = rest.size();
    std::string token = NextToken();
    Check(!EndsWithTrimChar(token, false), "a token kept a trim char");
    Check(!EndsWithTrimChar(rest, true), "RestText kept a space at an end");
    Check(rest.empty() || rest.back() != '"', "RestText ends in a quote");
    Check(rest.size() <= before, "RestText grew");
    Check(before == 0 || rest.size() < before, "RestText did not shrink");
    std::size_t at = text.find(token, found_up_to);
    Check(at != std::string::npos, "a token is not in the text in order");
    found_up_to = at + token.size();
    if (before == 0) {
      Check(token.empty(), "an empty RestText gave a token");
      return 0;
    }
  }
  Check(false, "RestText was never used up");
  return 0;
}
