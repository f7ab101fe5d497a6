#include "ui/scale.h"

#include <QFont>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {

int mulDiv(int value, int m, int d) {
    if (d == 0) return -1;  // as the system call: no result for a zero divisor
    const std::int64_t p = std::int64_t(value) * m;
    // Rounds half away from zero.
    const std::int64_t q = (p >= 0 ? p + std::abs(d) / 2 : p - std::abs(d) / 2) / d;
    return static_cast<int>(q);
}

namespace {

void scaleFont(QWidget* w, int m, int d) {
    QFont f = w->font();
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, mulDiv(f.pixelSize(), m, d)));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, std::round(f.pointSizeF() * m / d)));
    w->setFont(f);
}

}  // namespace

void scaleBy(QWidget* window, int m, int d) {
    if (!window || m == d || d == 0) return;
    // Fonts first, collected before any change so that inheritance cannot scale twice.
    std::vector<QWidget*> explicitFonts{window};
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* c : children)
        if (c->isWindow())
            continue;
        else if (c->testAttribute(Qt::WA_SetFont))
            explicitFonts.push_back(c);
    for (QWidget* w : explicitFonts) scaleFont(w, m, d);

    for (QWidget* c : children) {
        if (c->isWindow()) continue;
        const QRect g = c->geometry();
        c->setGeometry(mulDiv(g.x(), m, d), mulDiv(g.y(), m, d), mulDiv(g.width(), m, d),
                       mulDiv(g.height(), m, d));
    }
    window->resize(mulDiv(window->width(), m, d), mulDiv(window->height(), m, d));
}

}  // namespace ui
