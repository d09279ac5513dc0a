// vorla-svg-raster: reads one SVG document on standard input and writes it, drawn centred into a
// transparent 192×192 square with its aspect kept, as PNG on standard output. It runs in a
// process of its own so that outside SVG never reaches a renderer inside the application.
// The document gets no base file, so it cannot load anything beside itself. A document without
// a usable size, or input that does not parse, exits non-zero and writes nothing.

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kSide = 192;
// Far above any logo the application accepts; a larger input is refused.
constexpr std::size_t kMaxInput = 8 * 1024 * 1024;

bool readInput(std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > kMaxInput) return false;
  }
}

cairo_status_t writeOut(void*, const unsigned char* data, unsigned int length) {
  while (length > 0) {
    ssize_t put = ::write(STDOUT_FILENO, data, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += put;
    length -= static_cast<unsigned int>(put);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Intrinsic width and height in pixels, else the viewBox.
bool documentSize(RsvgHandle* handle, double& width, double& height) {
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return true;
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
  if (!hasViewBox) return false;
  width = viewBox.width;
  height = viewBox.height;
  return true;
}

}  // namespace

int main() {
  std::string input;
  if (!readInput(input) || input.empty()) return 2;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(input.data()), input.size(), &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    return 3;
  }
  rsvg_handle_set_dpi(handle, 96.0);
  double width = 0, height = 0;
  if (!documentSize(handle, width, height) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
      height <= 0) {
    g_object_unref(handle);
    return 4;
  }
  const double ratio = std::min(kSide / width, kSide / height);
  const double drawnWidth = width * ratio, drawnHeight = height * ratio;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{(kSide - drawnWidth) / 2, (kSide - drawnHeight) / 2, drawnWidth, drawnHeight};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    return 5;
  }
  cairo_surface_flush(surface);
  const cairo_status_t written = cairo_surface_write_to_png_stream(surface, &writeOut, nullptr);
  cairo_surface_destroy(surface);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 6;
}
