#pragma once
// The pictures of the main window's picture buttons and the glyphs of its launcher buttons,
// drawn here so the program needs no image files.

#include <QIcon>

namespace quillon::icons {

QIcon Setup();    // a gear
QIcon FindMe();   // a location pin
QIcon Refresh();  // a circular arrow
QIcon Chart();    // a line chart
QIcon Function(); // a clipboard with rows

} // namespace quillon::icons
