// Every line that the program prints, as the tests expect it: the prompt,
// the help screen, each message of a refused command, of the transfer and of
// a failed console. The unit tests, the fuzz targets and the end-to-end suite
// all take their expected lines from here.
//
// This is a deliberate second copy, written out apart from the program's own
// texts: a test that compared the program with itself would miss a changed
// byte. test/program_texts_test.cc checks this copy against the list of lines
// in the manual page (doc/program-lines.txt), line for line, so that the
// program, its tests and its manual cannot drift apart; the scripts take
// their lines from that list.
//
// A message is a list of lines without their line ends; Printed() gives the
// bytes that the program writes for them, each line ended by CR LF. A word in
// the manual's list that stands for a text of the command (word, text, file,
// output, count, reason) is the argument of the function here.

#ifndef SNIPWELL_TEST_PROGRAM_TEXTS_H_
#define SNIPWELL_TEST_PROGRAM_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The lines as the program prints them, each one ended by CR LF.
inline std::string Printed(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The lines of `first`, then those of each of the `others` in turn.
template <typename... Others>
Lines Joined(Lines first, const Others&... others) {
  (first.insert(first.end(), others.begin(), others.end()), ...);
  return first;
}

// The four lines printed when there are no arguments.
inline Lines PromptLines() {
  return {"Zandrel Snipwell", "-  Enter nothing to quit",
          "-  Enter \"help\" to show help", "-  or enter the command"};
}

// The 15 lines of the help screen; the backslashes are single ones. Its long
// line is two literals, to fit here.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
inline Lines HelpScreenLines() {
  return {"",
          "",
          "Help of Zandrel Snipwell",
          "===================================",
          "",
          "This program reads the beginning or the end of a (large) file and "
          "writes it on",
          "the screen or to a file.",
          "",
          "Commands:",
          "read first/last N Bytes/KB/MB of FILENAME",
          "write first/last N Bytes/KB/MB of FILENAME to FILENAME",
          "",
          "e.g.",
          "read last 1000 Bytes of C:\\test.mp3",
          "write first 1.5 MB of C:\\largeFile.dat to C:\\Header.dat"};
}
// NOLINTEND(bugprone-suspicious-missing-comma)

// The refusals of a command. `word` is the token in question, lower-cased
// where the program lower-cases it; `file` a source name as typed.
inline Lines UnknownCommand(const std::string& word) {
  return {"Unknown command: " + word + "  Enter HELP for help"};
}

inline Lines BadDirection() {
  return {
      "Bad command: 2nd parameter has to determine wheter to read from the "
      "beginning",
      "or the end of the file (type \"first\" or \"last\"). Enter HELP for "
      "help."};
}

inline Lines BadNumber(const std::string& text) {
  return {"\"" + text +
              "\" is a bad number. Use only numbers and points as decimal "
              "point.",
          "Enter HELP for help."};
}

inline Lines BadUnit(const std::string& word) {
  return {"Bad unit: \"" + word +
          "\" is not a valid unit. Enter HELP for help."};
}

inline Lines BadAmount() {
  return {
      "Bad amount: the part has to be from 0 to 2147483647 Bytes. Enter HELP "
      "for help."};
}

inline Lines BadCommand() { return {"Bad command. Enter HELP for help."}; }

inline Lines MissingSource(const std::string& file) {
  return {"Source File \"" + file + "\" does not exist."};
}

inline Lines NoOutputFile() {
  return {"No output file given! Enter HELP for help."};
}

// The two failures of the extraction.
inline Lines OpenFailure(const std::string& file) {
  return {"ERROR: Could not open \"" + file + "\": Access denied."};
}

inline Lines ReadFailure() {
  return {"ERROR: Could not read desired part from file."};
}

// The pager: its announcement before the first question, its two ways to
// stop, and the count line at its end.
inline Lines PagerAnnouncement() {
  return {"Printing those bytes to screen.",
          "After each screen page, press ENTER to continue or",
          "type ABORT to abort."};
}

inline Lines AbortedBeforeStart() {
  return {"Printing on screen aborted even before it started."};
}

inline Lines AbortedByUser() { return {"Printing on screen aborted by user."}; }

inline Lines BytesPrinted(const std::string& count) {
  return {count + " Bytes printed."};
}

inline Lines BytesPrinted(std::uint64_t count) {
  return BytesPrinted(std::to_string(count));
}

// The file output: the question for an existing output, the answer's
// refusal, the failure and the success.
inline Lines OverwriteQuestion(const std::string& output) {
  return {"The output file \"" + output + "\" already exists.",
          "Type YES if you want to overwrite it."};
}

inline Lines NotOverwritten(const std::string& output) {
  return {"ABORTED: Existing output file \"" + output + "\" not overwritten"};
}

inline Lines WriteFailure(const std::string& output) {
  return {"ERROR: Could not write to \"" + output + "\"!"};
}

inline Lines Done() { return {"Done."}; }

// The last line of a run that the console failed, with the system's reason
// for the failure; the exit code is then 1. The four failures are below.
inline Lines ConsoleFailure(const std::string& failure,
                            const std::string& reason) {
  return {"Console failure: " + failure + ": " + reason};
}

inline constexpr char kReadingInputFailed[] = "reading standard input failed";
inline constexpr char kWritingOutputFailed[] = "writing standard output failed";
inline constexpr char kOutputUnusable[] = "standard output cannot be used";

// Out of memory, the one console failure without a system reason.
inline Lines OutOfMemoryForCommand() {
  return {"Console failure: out of memory for the text of the command"};
}

// The same texts as the bytes that the program writes, for the tests that
// compare whole outputs.
inline const std::string kPrompt = Printed(PromptLines());
inline const std::string kHelpScreen = Printed(HelpScreenLines());
inline const std::string kPagerAnnouncement = Printed(PagerAnnouncement());

#endif  // SNIPWELL_TEST_PROGRAM_TEXTS_H_
