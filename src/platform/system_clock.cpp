#include "platform/system_clock.h"
