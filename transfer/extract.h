// Part extraction: the first or the last ByteCount bytes of the source file,
// read into PartBuffer.

#ifndef SNIPWELL_TRANSFER_EXTRACT_H_
#define SNIPWELL_TRANSFER_EXTRACT_H_

// Opens SourceFileName without sharing, reads the part into PartBuffer and
// closes the file. False, after printing a message, when the file cannot be
// opened or the part cannot be read whole.
bool ExtractPart();

#endif  // SNIPWELL_TRANSFER_EXTRACT_H_
