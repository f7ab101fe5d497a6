// The window's banner and label pictures: gradient JPEG files made at build time.
#pragma once

#include <cstddef>

namespace studentmover::pictures {

extern const unsigned char banner[];
extern const std::size_t bannerSize;
extern const unsigned char label[];
extern const std::size_t labelSize;

}  // namespace studentmover::pictures
