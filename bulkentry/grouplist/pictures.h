// The banner picture of bulkprogram's windows: a gradient JPEG made at build time.
#pragma once

#include <QImage>
#include <cstddef>

namespace bulkentry::pictures {

extern const unsigned char banner[];
extern const std::size_t bannerSize;

// The banner decoded through the window layer's JPEG reader.
QImage bannerImage();

}  // namespace bulkentry::pictures
