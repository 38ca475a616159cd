// The test harness: a fresh process for every test, and whole runs of the
// program over the fake platform (test/fake_platform.h).

#ifndef SNIPWELL_TEST_RUN_PROGRAM_H_
#define SNIPWELL_TEST_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace harness {

// Starts a test as a fresh process would: a fresh fake, a line console that
// holds no pending input or output and knows nothing of the standard handles,
// and the run's record with every field at its zero value.
void ResetProcess();

// Runs the program with the arguments, as main() would after the platform's
// start, and returns its exit code.
int RunToEnd(const std::vector<std::string>& arguments);

}  // namespace harness

#endif  // SNIPWELL_TEST_RUN_PROGRAM_H_
