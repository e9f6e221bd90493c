#pragma once
// Draws one image of the bitmap table for a theme and a scale.
#include <cstdint>
#include <vector>

#include "tools/imagegen/BitmapTable.h"

typedef struct _cairo_surface cairo_surface_t;

namespace imagegen {

// Pixel size of the whole image (all frames).
void imageSize(const BitmapSpec& spec, int theme, double scale, int32_t& width, int32_t& height);
// A new ARGB image; the caller destroys it.
cairo_surface_t* paint(const BitmapSpec& spec, int theme, double scale);
std::vector<uint8_t> paintPng(const BitmapSpec& spec, int theme, double scale);

}
