#include "platform/qt_modal_host.h"
