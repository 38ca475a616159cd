// The rules by which text becomes words: the tokens of a command, and the
// keyword of a one-line answer.

#ifndef SNIPWELL_COMMAND_TOKENIZER_H_
#define SNIPWELL_COMMAND_TOKENIZER_H_

#include <string>

// True for the characters that TrimToken strips at the ends of a text: the
// space, and the double quote too unless `spaces_only` is set.
bool IsTrimChar(char character, bool spaces_only);

// The text with its trim characters removed at both ends.
std::string TrimToken(const std::string& text, bool spaces_only);

// True when the text holds a space (byte 32) anywhere.
bool HasSpace(const std::string& text);

// Takes the next token off the front of RestText.
std::string NextToken();

// Reads one console line into CommandText and returns it as a keyword: the
// letters A to Z lower-cased, spaces and double quotes at its ends removed.
std::string ReadAnswer();

// The text with the letters A to Z turned into a to z; every other byte stays.
std::string LowerCaseLetters(std::string text);

#endif  // SNIPWELL_COMMAND_TOKENIZER_H_
