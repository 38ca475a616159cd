// The instance of the run's record. It needs no construction work beyond
// empty strings, so it costs nothing at start-up.

#include "command/command_state.h"

CommandRecord CommandState;
