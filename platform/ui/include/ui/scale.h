#pragma once
// Scaling of a window and all its controls by a ratio m : d (positions, sizes, fonts), as the
// old class library's scale-by did: each value becomes value * m / d, rounded.
#include <QWidget>

namespace ui {

int mulDiv(int value, int m, int d);

// Scales the window's own size and every descendant's position, size and explicitly set font.
// Controls whose font is inherited follow their parent's scaled font.
void scaleBy(QWidget* window, int m, int d);

}  // namespace ui
