#pragma once
// The screen fit that the three main windows share: a window designed for a 1024 x 768
// screen is resized and scaled to the screen it opens on.
#include <QSize>

class QWidget;

namespace srcweb {

inline constexpr int kDesignScreenWidth = 1024;
inline constexpr int kDesignScreenHeight = 768;

struct ScreenFit {
    bool apply = false;      // false on a screen 1024 pixels wide, whatever its height
    QSize formSize;          // the window's new size: its design size scaled by the ratio
    int scaleNumerator = 1;  // controls are scaled by screen width : 1024
    int scaleDenominator = 1;
};

// The ratio screen width : 1024, and the window's size scaled by it (rounded), so that the
// window is as large as its scaled controls.
ScreenFit computeScreenFit(QSize screen, QSize form);

// Scales the form with all its controls by the ratio (ui::scaleBy) for the screen it is on.
void fitToScreen(QWidget& form);

// After the fit: the window keeps the size it has and is centred on the desktop; one wider or
// taller than the desktop keeps its top left corner on it.
void fixAndCentre(QWidget& form);

}  // namespace srcweb
