#include "tools/sim/simlocator.h"
