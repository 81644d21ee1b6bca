#include "platform/event_wait.h"
