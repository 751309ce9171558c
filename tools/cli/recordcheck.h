#pragma once

// The record's checks live below the command line, where a station shares them.
#include "station/recordcheck.h"
