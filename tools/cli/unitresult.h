#pragma once

#include "station/unitresult.h"
#include "tools/cli/exitcodes.h"

// What the shell is told when a production run ends on a unit with this result.
ExitCode unitExitCode(UnitResult result);
