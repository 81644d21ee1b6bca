#include "core/cfg_files.h"
