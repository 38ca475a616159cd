// The import directory of this program's module, walked by name. Each
// descriptor of a library has two parallel lists: the names that the linker
// wrote (OriginalFirstThunk), and the slots that the loader filled with the
// addresses (FirstThunk), which every call goes through.

#include <windows.h>

#include <cstring>

#include "test/import_table.h"

namespace imports {

namespace {

// The module's bytes at a relative virtual address.
template <typename Item>
Item* At(BYTE* base, DWORD address) {
  return reinterpret_cast<Item*>(base + address);
}

// The import descriptors, ended by one whose name is 0.
IMAGE_IMPORT_DESCRIPTOR* FirstDescriptor(BYTE* base) {
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* headers = At<IMAGE_NT_HEADERS>(base, dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.Size == 0) return nullptr;
  return At<IMAGE_IMPORT_DESCRIPTOR>(base, directory.VirtualAddress);
}

// Adds the slots of the descriptor's imports named `name`. An import by
// number has no name to compare.
void AddNamedSlots(BYTE* base, const IMAGE_IMPORT_DESCRIPTOR& descriptor,
                   const char* name, std::vector<AnyFunction*>* slots) {
  auto* names = At<IMAGE_THUNK_DATA>(base, descriptor.OriginalFirstThunk);
  auto* filled = At<IMAGE_THUNK_DATA>(base, descriptor.FirstThunk);
  for (; names->u1.AddressOfData != 0; ++names, ++filled) {
    if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
    auto* import = At<IMAGE_IMPORT_BY_NAME>(
        base, static_cast<DWORD>(names->u1.AddressOfData));
    if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) == 0) {
      slots->push_back(reinterpret_cast<AnyFunction*>(&filled->u1.Function));
    }
  }
}

}  // namespace

std::vector<AnyFunction*> FindKernelImports(const char* name) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  std::vector<AnyFunction*> slots;
  IMAGE_IMPORT_DESCRIPTOR* descriptor = FirstDescriptor(base);
  for (; descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
    // A descriptor without a list of names (an old, bound image) cannot be
    // searched by name; the linkers of this program always write one.
    if (descriptor->OriginalFirstThunk == 0) continue;
    if (_stricmp(At<const char>(base, descriptor->Name), "kernel32.dll") != 0) {
      continue;
    }
    AddNamedSlots(base, *descriptor, name, &slots);
  }
  return slots;
}

AnyFunction SetImports(const std::vector<AnyFunction*>& slots,
                       AnyFunction function) {
  AnyFunction previous = slots.empty() ? nullptr : *slots.front();
  for (AnyFunction* slot : slots) {
    DWORD protection = 0;
    EXPECT_NE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection),
              0);
    *slot = function;
    EXPECT_NE(VirtualProtect(slot, sizeof *slot, protection, &protection), 0);
  }
  return previous;
}

}  // namespace imports
