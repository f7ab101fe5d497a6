#pragma once
// Panel painted with a two-colour gradient, with an optional caption (section headings, warnings).
#include <QColor>
#include <QFrame>

namespace ui {

class GradientPanel : public QFrame {
    Q_OBJECT
public:
    explicit GradientPanel(QWidget* parent = nullptr);

    void setColors(const QColor& from, const QColor& to);
    QColor fromColor() const { return from_; }
    QColor toColor() const { return to_; }
    // Horizontal: from the left edge to the right; vertical: from the top down.
    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return orientation_; }
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setCaptionAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor from_{Qt::white};
    QColor to_{Qt::blue};
    Qt::Orientation orientation_ = Qt::Horizontal;
    QString caption_;
    Qt::Alignment captionAlignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace ui
