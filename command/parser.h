// The command parser: checks the one command of a run against the grammar
//
//   read first/last N Bytes/KB/MB of FILENAME
//   write first/last N Bytes/KB/MB of FILENAME to FILENAME
//
// and fills the fields of CommandState that the transfer stages work from.

#ifndef SNIPWELL_COMMAND_PARSER_H_
#define SNIPWELL_COMMAND_PARSER_H_

// Parses CommandText. At the first failed check it prints that check's
// message and sets CommandFailed; otherwise CommandFailed is clear and
// WriteToFile, FromBeginning, Amount, ByteCount, SourceFileName and, for
// "write", OutputFileName are filled in.
void ParseCommand();

#endif  // SNIPWELL_COMMAND_PARSER_H_
