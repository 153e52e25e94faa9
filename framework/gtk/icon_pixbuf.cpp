/*
 * Copies a packed RGBA image into a new GdkPixbuf with alpha and 8 bits per sample, refusing empty
 * images and pixel data whose length does not match the size.
 */
#include "framework/gtk/icon_pixbuf.hpp"

namespace fw::gtk {

Result<GdkPixbuf*> pixbuf_from_rgba(const RgbaImage& image) {
  const size_t expected = static_cast<size_t>(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) {
    return fail("the icon's pixel data does not match its size");
  }
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace fw::gtk
