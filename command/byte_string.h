// A byte string: bytes of any value with an explicit length. The part that a
// command copies is held in one, from its extraction until it is written out
// or shown, and the pager consumes it from the front.

#ifndef SNIPWELL_COMMAND_BYTE_STRING_H_
#define SNIPWELL_COMMAND_BYTE_STRING_H_

#include <cstddef>

struct ByteString {
  // The allocation, as the platform handed it out.
  char* Memory = nullptr;
  std::size_t Capacity = 0;
  // The bytes still held: Length bytes from Data on, inside the allocation.
  char* Data = nullptr;
  std::size_t Length = 0;
};

// Gives the string exactly `length` bytes of undefined content, replacing what
// it held. False, leaving it empty, when the memory cannot be had.
bool SizeByteString(ByteString* bytes, std::size_t length);

// Removes `count` bytes (at most Length) from the front.
void DropFront(ByteString* bytes, std::size_t count);

// Empties the string and gives its memory back.
void ReleaseByteString(ByteString* bytes);

#endif  // SNIPWELL_COMMAND_BYTE_STRING_H_
