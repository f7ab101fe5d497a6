#include "ui/picture.h"

#include <QFile>
#include <QPainter>
#include <csetjmp>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace ui {
namespace {

// libjpeg reports fatal errors through error_exit; we leave with longjmp and turn the message
// into an exception outside the library's frames.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings of a damaged file are not printed

}  // namespace

QImage decodeJpeg(const QByteArray& data) {
    if (data.isEmpty()) throw PictureError("JPEG error: the picture data is empty");
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    QImage image;  // created before setjmp; only assigned afterwards
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        throw PictureError(std::string("JPEG error: ") + err.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

QImage loadJpeg(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PictureError("Cannot open file \"" + path.toStdString() + "\"");
    return decodeJpeg(f.readAll());
}

QByteArray encodeGradientJpeg(int width, int height, const QColor& from, const QColor& to,
                              Qt::Orientation orientation, int quality) {
    if (width <= 0 || height <= 0) throw PictureError("JPEG error: empty picture size");
    jpeg_compress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(std::size_t(width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw PictureError(std::string("JPEG error: ") + err.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const int steps = (orientation == Qt::Horizontal ? width : height) - 1;
    auto mix = [&](int a, int b, int i) {
        return static_cast<unsigned char>(steps > 0 ? a + (b - a) * i / steps : a);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = orientation == Qt::Horizontal ? x : y;
            row[std::size_t(x) * 3 + 0] = mix(from.red(), to.red(), i);
            row[std::size_t(x) * 3 + 1] = mix(from.green(), to.green(), i);
            row[std::size_t(x) * 3 + 2] = mix(from.blue(), to.blue(), i);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

void writeGradientJpeg(const QString& path, int width, int height, const QColor& from,
                       const QColor& to, Qt::Orientation orientation) {
    const QByteArray data = encodeGradientJpeg(width, height, from, to, orientation);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw PictureError("Cannot create file \"" + path.toStdString() + "\"");
}

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::setImage(const QImage& image) {
    image_ = image;
    update();
}

void Picture::loadJpegFile(const QString& path) { setImage(loadJpeg(path)); }

void Picture::setStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    if (stretch_)
        p.drawImage(rect(), image_);
    else
        p.drawImage(QPoint(0, 0), image_);
}

}  // namespace ui
