#pragma once
// Pictures: JPEG decoded with libjpeg (not Qt's image plugin), the plain colour-gradient banner
// files made by our own encoder, and a picture control that shows an image stretched.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <stdexcept>

namespace ui {

class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws PictureError "JPEG error #<n>" style texts naming what is wrong with the data.
QImage decodeJpeg(const QByteArray& data);
QImage loadJpeg(const QString& path);  // also "Cannot open file "<path>"" when unreadable

// A plain gradient from `from` to `to`, left to right or top to bottom, as JPEG bytes.
QByteArray encodeGradientJpeg(int width, int height, const QColor& from, const QColor& to,
                              Qt::Orientation orientation = Qt::Horizontal, int quality = 90);
void writeGradientJpeg(const QString& path, int width, int height, const QColor& from,
                       const QColor& to, Qt::Orientation orientation = Qt::Horizontal);

// Picture control: paints its image stretched over the whole control (labels may lie on it).
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void loadJpegFile(const QString& path);  // throws PictureError; the old image stays
    void setStretch(bool stretch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool stretch_ = true;
};

}  // namespace ui
