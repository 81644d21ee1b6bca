#include "platform/linux_network_inventory.h"
