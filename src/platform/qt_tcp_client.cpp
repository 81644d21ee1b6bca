#include "platform/qt_tcp_client.h"
