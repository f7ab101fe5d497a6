#include "ui/gradientpanel.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {

GradientPanel::GradientPanel(QWidget* parent) : QFrame(parent) {}

void GradientPanel::setColors(const QColor& from, const QColor& to) {
    from_ = from;
    to_ = to;
    update();
}

void GradientPanel::setOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    update();
}

void GradientPanel::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void GradientPanel::setCaptionAlignment(Qt::Alignment alignment) {
    captionAlignment_ = alignment;
    update();
}

void GradientPanel::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        const QRect r = contentsRect();
        QLinearGradient g(r.topLeft(),
                          orientation_ == Qt::Horizontal ? r.topRight() : r.bottomLeft());
        g.setColorAt(0, from_);
        g.setColorAt(1, to_);
        p.fillRect(r, g);
        if (!caption_.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r.adjusted(4, 0, -4, 0), int(captionAlignment_), caption_);
        }
    }
    QFrame::paintEvent(event);  // the frame, when one is set
}

}  // namespace ui
