#include "protocol/password.h"
