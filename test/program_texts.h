// The fixed texts of the program as they reach standard output, every line
// ended by CR LF: the prompt, the help screen and the pager's announcement.
// They are written out here once, apart from the program's own copy, for the
// unit tests and the end-to-end suite alike; a test that compared the program
// with itself would miss a changed byte.

#ifndef SNIPWELL_TEST_PROGRAM_TEXTS_H_
#define SNIPWELL_TEST_PROGRAM_TEXTS_H_

// The four lines printed when there are no arguments.
inline constexpr char kPrompt[] =
    "Zandrel Snipwell\r\n"
    "-  Enter nothing to quit\r\n"
    "-  Enter \"help\" to show help\r\n"
    "-  or enter the command\r\n";

// The 15 lines of the help screen; the backslashes are single ones.
inline constexpr char kHelpScreen[] =
    "\r\n"
    "\r\n"
    "Help of Zandrel Snipwell\r\n"
    "===================================\r\n"
    "\r\n"
    "This program reads the beginning or the end of a (large) file and writes "
    "it on\r\n"
    "the screen or to a file.\r\n"
    "\r\n"
    "Commands:\r\n"
    "read first/last N Bytes/KB/MB of FILENAME\r\n"
    "write first/last N Bytes/KB/MB of FILENAME to FILENAME\r\n"
    "\r\n"
    "e.g.\r\n"
    "read last 1000 Bytes of C:\\test.mp3\r\n"
    "write first 1.5 MB of C:\\largeFile.dat to C:\\Header.dat\r\n";

// The three lines with which the pager announces a part, before its first
// question.
inline constexpr char kPagerAnnouncement[] =
    "Printing those bytes to screen.\r\n"
    "After each screen page, press ENTER to continue or\r\n"
    "type ABORT to abort.\r\n";

#endif  // SNIPWELL_TEST_PROGRAM_TEXTS_H_
