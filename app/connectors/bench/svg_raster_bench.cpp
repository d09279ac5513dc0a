// One SVG logo drawn through the raster program (spawn, pipes, reap) against the same drawing
// by librsvg inside this process: the price of keeping outside SVG out of the application.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

#include "app/connectors/connector_svg_decoder.hpp"

namespace {

const std::string kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 32"><circle cx="16" cy="16" r="14" fill="#3a7"/>)"
    R"(<path d="M36 4h24v24H36z" fill="none" stroke="#235" stroke-width="3"/></svg>)";

void BM_RasterProgram(benchmark::State& state) {
  // Built outside the loop, so only the conversions are timed.
  vorla::app::ConnectorSVGDecoder decoder(VORLA_SVG_RASTER);
  for (auto _ : state) {
    auto png = decoder.queuedPNG(kSvg);
    // This marks the run as failed and the loop ends at its next check, so a failed conversion is
    // not reported as a timing.
    if (!png) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RasterProgram)->Unit(benchmark::kMillisecond);

// Cairo hands over the PNG in pieces, so each call appends to the string passed as the closure.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_InProcessLibrsvg(benchmark::State& state) {
  for (auto _ : state) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kSvg.data()), kSvg.size(), &error);
    double width = 0, height = 0;
    // kSvg has a viewBox but no width or height, so the fallback repeats the viewBox size. The
    // ratio is then min(192 / 64, 192 / 32) = 3, and the drawing takes 192 by 96, centred with 48
    // free above and below.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
      width = 64;
      height = 32;
    }
    const double ratio = std::min(192 / width, 192 / height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 192, 192);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{(192 - width * ratio) / 2, (192 - height * ratio) / 2, width * ratio, height * ratio};
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    // The context is finished before the surface is read; the surface itself must last until the
    // PNG is written.
    cairo_destroy(cr);
    g_object_unref(handle);
    std::string png;
    cairo_surface_write_to_png_stream(surface, &collect, &png);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_InProcessLibrsvg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
