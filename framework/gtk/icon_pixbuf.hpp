#pragma once
// RGBA images as GdkPixbufs.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/core/geometry.hpp"
#include "framework/core/result.hpp"

namespace fw::gtk {

// A new pixbuf owning a copy of the pixels; the caller unrefs it.
Result<GdkPixbuf*> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace fw::gtk
