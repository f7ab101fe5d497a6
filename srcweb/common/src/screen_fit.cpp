#include "srcweb/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "ui/scale.h"

namespace srcweb {

ScreenFit computeScreenFit(QSize screen, QSize form) {
    ScreenFit fit;
    fit.formSize = form;
    if (screen.width() == kDesignScreenWidth) return fit;
    fit.apply = true;
    fit.scaleNumerator = screen.width();
    fit.scaleDenominator = kDesignScreenWidth;
    // Sized to its scaled controls: the window neither grows past them (leaving empty strips)
    // nor is scaled a second time after a resize of its own.
    fit.formSize = QSize(ui::mulDiv(form.width(), fit.scaleNumerator, fit.scaleDenominator),
                         ui::mulDiv(form.height(), fit.scaleNumerator, fit.scaleDenominator));
    return fit;
}

void fitToScreen(QWidget& form) {
    const QScreen* screen = form.screen();
    if (!screen) return;
    const ScreenFit fit = computeScreenFit(screen->size(), form.size());
    if (!fit.apply) return;
    // Scales the controls and the window's own size together.
    ui::scaleBy(&form, fit.scaleNumerator, fit.scaleDenominator);
}

void fixAndCentre(QWidget& form) {
    form.setFixedSize(form.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        const QPoint centred = desk.center() - form.rect().center();
        form.move(std::max(centred.x(), desk.left()), std::max(centred.y(), desk.top()));
    }
}

}  // namespace srcweb
