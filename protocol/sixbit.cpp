#include "protocol/sixbit.h"
