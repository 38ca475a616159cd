// Byte strings over the platform's allocation of large blocks. Nothing here
// fills memory: a part of up to 2 GiB is touched only by the read that fills
// it.

#include "command/byte_string.h"

#include "platform/memory.h"

bool SizeByteString(ByteString* bytes, std::size_t length) {
  ReleaseByteString(bytes);
  if (length == 0) return true;
  char* memory = platform::AllocateBytes(length);
  if (memory == nullptr) return false;
  bytes->Memory = memory;
  bytes->Capacity = length;
  bytes->Data = memory;
  bytes->Length = length;
  return true;
}

void DropFront(ByteString* bytes, std::size_t count) {
  bytes->Data += count;
  bytes->Length -= count;
}

void ReleaseByteString(ByteString* bytes) {
  if (bytes->Memory != nullptr) {
    platform::ReleaseBytes(bytes->Memory, bytes->Capacity);
  }
  *bytes = ByteString();
}
