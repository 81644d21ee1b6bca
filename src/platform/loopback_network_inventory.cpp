#include "platform/loopback_network_inventory.h"
