// The file output: the verb "write".

#ifndef SNIPWELL_TRANSFER_FILE_OUTPUT_H_
#define SNIPWELL_TRANSFER_FILE_OUTPUT_H_

// Stores PartBuffer in OutputFileName, after the user has confirmed with
// "yes" when that file exists; or, when extraction left the part in the
// still open source, copies it from there into the new file and closes the
// source. Prints "Done." or what went wrong.
void WritePartToFile();

#endif  // SNIPWELL_TRANSFER_FILE_OUTPUT_H_
