#include "srcweb/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "ui/scale.h"

namespace srcweb {

ScreenFit computeScreenFit(QSize screen, QSize form) {
    ScreenFit fit;
    if (screen.width() == kDesignScreenWidth) {
        fit.formSize = form;
        return fit;
    }
    fit.apply = true;
    fit.formSize = QSize(screen.width() * form.width() / kDesignScreenWidth,
                         screen.height() * form.height() / kDesignScreenHeight);
    fit.scaleNumerator = screen.width();
    fit.scaleDenominator = kDesignScreenWidth;
    return fit;
}

void fitToScreen(QWidget& form) {
    const QScreen* screen = form.screen();
    if (!screen) return;
    const ScreenFit fit = computeScreenFit(screen->size(), form.size());
    if (!fit.apply) return;
    form.resize(fit.formSize);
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
