// A seam for the Windows platform tests: a system function that this program
// imports from kernel32 is replaced by a test's own for as long as a
// ReplacedImport lives. Every call of the program to it goes through its slot
// in the import table of the program's module (the platform layer's calls
// included), so the replacement sees them all and can fail them as a system
// that the tests cannot have at hand would: a console that Ctrl+C interrupts,
// a full disk, a file system filter. The slot is found by the function's
// name, by walking the import directory of the module, so the same test runs
// on every processor, whatever the linker calls the import's symbol there.

#ifndef SNIPWELL_TEST_IMPORT_TABLE_H_
#define SNIPWELL_TEST_IMPORT_TABLE_H_

#include <gtest/gtest.h>

#include <vector>

namespace imports {

// A function of any type, as an import slot holds it.
using AnyFunction = void (*)();

// The slots of the import table of this program's module that hold the
// function `name` of kernel32; one, unless the linker made several
// descriptors for kernel32. Empty when the program does not import it.
std::vector<AnyFunction*> FindKernelImports(const char* name);

// Puts `function` into every slot and returns what the first one held
// before. The table may lie in a read-only page, whose protection is lifted
// for the change.
AnyFunction SetImports(const std::vector<AnyFunction*>& slots,
                       AnyFunction function);

// While it lives, every call of this program to the kernel32 function `name`
// goes to `replacement`. `*real` is set to the function that the calls went
// to before, for the replacement to pass calls on to. A function that the
// program does not import fails the test.
template <typename Function>
class ReplacedImport {
 public:
  ReplacedImport(const char* name, Function replacement, Function* real)
      : slots_(FindKernelImports(name)) {
    EXPECT_FALSE(slots_.empty()) << name << " is not imported";
    if (slots_.empty()) return;
    // The real function goes into `*real` before the first call can reach
    // the replacement.
    *real = reinterpret_cast<Function>(*slots_.front());
    previous_ = SetImports(slots_, reinterpret_cast<AnyFunction>(replacement));
  }
  ~ReplacedImport() {
    if (!slots_.empty()) SetImports(slots_, previous_);
  }
  ReplacedImport(const ReplacedImport&) = delete;
  ReplacedImport& operator=(const ReplacedImport&) = delete;

 private:
  std::vector<AnyFunction*> slots_;
  AnyFunction previous_ = nullptr;
};

}  // namespace imports

#endif  // SNIPWELL_TEST_IMPORT_TABLE_H_
