#include "core/replies.h"
