// The screen pager: the verb "read".

#ifndef SNIPWELL_TRANSFER_PAGER_H_
#define SNIPWELL_TRANSFER_PAGER_H_

// Turns every byte below 32 in PartBuffer into a space.
void BlankControlChars();

// Shows PartBuffer in pages of 24 lines of 79 bytes, with a prompt before the
// first page and after every page, and ends with the count of bytes shown.
void PrintPartToScreen();

#endif  // SNIPWELL_TRANSFER_PAGER_H_
