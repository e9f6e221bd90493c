#pragma once
// Where the image of a logical bitmap id lives. Ids below 900 exist per theme; ids from 900 up
// once, in the library. Scale index 1, 2, 3 is 100, 150, 200 percent.
#include <cstdint>

namespace BitmapIds {

constexpr int32_t kFirstShared = 900;

constexpr int32_t effectiveTheme(int32_t id, int32_t theme) { return id >= kFirstShared ? 0 : theme; }

// Resource id = id + (10 x theme + scale index - 1) x 1000, the theme being 0 for shared ids.
constexpr int32_t resourceId(int32_t id, int32_t theme, int32_t scaleIndex) {
    return id + (10 * effectiveTheme(id, theme) + scaleIndex - 1) * 1000;
}

constexpr float scaleFactor(int32_t scaleIndex) { return float(scaleIndex - 1) * 0.5f + 1.f; }

}
