// A text for tests that copy or show parts of a file: the numbers 0, 1, 2, ...
// each followed by a comma ("0,1,2,3,..."). No two stretches of it of a few
// bytes or more are alike, so a part taken from the wrong place, a line cut
// at a wrong place, a byte lost or a byte shown twice never looks right.

#ifndef SNIPWELL_TEST_COUNTING_TEXT_H_
#define SNIPWELL_TEST_COUNTING_TEXT_H_

#include <cstddef>
#include <string>

// The text cut to `size` bytes.
inline std::string CountingText(std::size_t size) {
  std::string text;
  for (int number = 0; text.size() < size; ++number) {
    text += std::to_string(number) + ",";
  }
  text.resize(size);
  return text;
}

#endif  // SNIPWELL_TEST_COUNTING_TEXT_H_
