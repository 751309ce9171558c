#pragma once

// The record's fields as JSON and option texts live below the command line, where a station
// shares them.
#include "station/recordfields.h"
