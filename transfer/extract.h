// Part extraction: the first or the last ByteCount bytes of the source file,
// read into PartBuffer, or left in the source for the system to copy.

#ifndef SNIPWELL_TRANSFER_EXTRACT_H_
#define SNIPWELL_TRANSFER_EXTRACT_H_

// Opens SourceFileName without sharing, reads the part into PartBuffer and
// closes the file. A part that goes to a new output file, where the system
// can copy it there itself, is not read: the source then stays open in
// SourceStream, and held, with the part at PartOffset, for the file output
// to copy and close. False, after printing a message, when the file cannot
// be opened or the part cannot be read whole.
bool ExtractPart();

// Reads the part from SourceStream, standing where it stood after the open,
// into PartBuffer. False when the part cannot be had whole and unchanged.
bool ReadPart();

// Prints that the part cannot be read, and marks the command failed.
void FailRead();

#endif  // SNIPWELL_TRANSFER_EXTRACT_H_
