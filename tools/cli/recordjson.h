#pragma once

// The record as JSON lives below the command line: the registry stores each unit's record so.
#include "station/recordjson.h"
