// INTERIM, replaced when the progress work lands: nothing is shown.

#include "transfer/progress.h"

void StartProgress(std::int64_t) {}
void AdvanceProgress(std::int64_t) {}
void EndProgress() {}
