/*
 * Decodes a PNG byte span into tightly packed 8-bit RGBA through a gdk-pixbuf loader, fed with the
 * whole buffer in a single write. Only 8-bit RGB pixbufs are accepted, and images without an alpha
 * channel get an opaque alpha of 255. An error carries the loader's message when it set one,
 * otherwise a fixed text.
 */
#include "framework/image/png_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace fw {

Result<RgbaImage> decode_png(std::span<const uint8_t> png) {
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(
      gdk_pixbuf_loader_new_with_type("png", &error), g_object_unref);
  // Prefers the GError's message and frees it.
  auto failed = [&error](const char* what) {
    std::string message = error ? error->message : what;
    if (error) g_error_free(error);
    return fail(message);
  };
  if (!loader) return failed("no PNG loader");
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    return failed("the image does not decode");
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return fail("unsupported image format");
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are addressed by rowstride, since it may exceed width times channels; a 3-pixel RGB row
    // holds 9 bytes of pixels but may have a larger stride.
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + x * channels;
      // With three channels there is no fourth byte, so 255 is appended as alpha.
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : guchar{255}});
    }
  }
  return image;
}

}  // namespace fw
