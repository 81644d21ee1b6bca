#include "platform/qt_dialogs.h"
