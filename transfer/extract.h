// Part extraction: the first or the last ByteCount bytes of the source file,
// read into PartBuffer, left in the source for the system to copy, or copied
// into an aside file.

#ifndef SNIPWELL_TRANSFER_EXTRACT_H_
#define SNIPWELL_TRANSFER_EXTRACT_H_

// Opens SourceFileName without sharing, chooses the route of the part
// (PartRoute), takes the part and closes the file. On the route through
// memory the part is read into PartBuffer. On the copy to a new file it is
// not read: the source stays open in SourceStream, and held, with the part at
// PartOffset, for the file output to copy and close. On the copy through an
// aside file it is copied into AsideStream, which stays open for the file
// output; where that cannot be done, it is read into memory after all, and
// PartRoute says so. False, after printing a message, when the file cannot
// be opened or the part cannot be had whole.
bool ExtractPart();

// Reads the part from SourceStream, standing where it stood after the open,
// into PartBuffer. False when the part cannot be had whole and unchanged.
bool ReadPart();

// Prints that the part cannot be read, and marks the command failed.
void FailRead();

#endif  // SNIPWELL_TRANSFER_EXTRACT_H_
