// rotate_pixbuf on a 4000 x 3000 RGB photo by 17 degrees, beside GdkPixbuf's
// own quarter turn of the same image (a pure copy: the floor any rotation
// that interpolates can be compared with). Prints megapixels per second of
// result and the ratio.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <random>

#include "ratio_reporter.h"
#include "widgets/image_internal.h"
#include "zapp/images.h"

namespace {

GdkPixbuf *photo() {
  static GdkPixbuf *image = [] {
    GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
    // A fixed seed gives the same pixels in every run, so timings from different runs can be
    // compared.
    std::mt19937 gen(7);
    guchar *pixels = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    // Rows are addressed through the rowstride, which can exceed 4000 x 3 bytes. Each byte is the
    // ramp x/3 + y plus noise of 0 to 15, wrapped to a byte. For example, byte 300 of row 10 with
    // noise 5 gets 100 + 10 + 5 = 115.
    for (int y = 0; y < 3000; y++)
      for (int x = 0; x < 4000 * 3; x++) pixels[size_t(y) * stride + x] = guchar((x / 3 + y + gen() % 16) & 0xff);
    return p;
  }();
  return image;
}

double result_megapixels(GdkPixbuf *r) {
  // The height is turned into a double before the product, so the multiplication is done in
  // floating point.
  return gdk_pixbuf_get_width(r) * double(gdk_pixbuf_get_height(r)) / 1e6;
}

void BM_rotate_pixbuf_17(benchmark::State &state) {
  double mp = 0;
  for (auto _ : state) {
    GdkPixbuf *r = rotate_pixbuf(photo(), 17, 0);
    // Only the size of the last result is kept, and it becomes the Mpx counter after the loop.
    mp = result_megapixels(r);
    g_object_unref(r);
  }
  state.counters["Mpx"] = mp;
}
BENCHMARK(BM_rotate_pixbuf_17)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_rotate_pixbuf_17_one_thread(benchmark::State &state) {
  for (auto _ : state) g_object_unref(rotate_pixbuf_threads(photo(), 17, 0, 1));
}
BENCHMARK(BM_rotate_pixbuf_17_one_thread)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_gdk_pixbuf_rotate_simple_90(benchmark::State &state) {
  for (auto _ : state) g_object_unref(gdk_pixbuf_rotate_simple(photo(), GDK_PIXBUF_ROTATE_CLOCKWISE));
}
BENCHMARK(BM_gdk_pixbuf_rotate_simple_90)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // One untimed rotation gives the result size used for the printed rates.
  GdkPixbuf *r = rotate_pixbuf(photo(), 17, 0);
  // in_mp is the 4000 x 3000 source, 12 Mpx, which is also the size of the quarter turn's result.
  double out_mp = result_megapixels(r), in_mp = 12.0;
  g_object_unref(r);
  for (const char *ours : {"BM_rotate_pixbuf_17", "BM_rotate_pixbuf_17_one_thread"}) {
    double a, b;
    if (!reporter.pair(ours, "BM_gdk_pixbuf_rotate_simple_90", a, b)) continue;
    // a and b are treated as milliseconds, hence the factor 1e-3. For example, 19 Mpx in a = 200
    // ms prints 19 / 0.2 = 95 Mpx/s. A ratio a / b above 1 means the rotation took longer than the
    // quarter turn.
    printf("%s: %.1f Mpx/s of result (%.1f Mpx), gdk_pixbuf_rotate_simple 90: %.1f Mpx/s; time ratio %.2fx\n",
           ours, out_mp / (a * 1e-3), out_mp, in_mp / (b * 1e-3), a / b);
  }
  benchmark::Shutdown();
  return 0;
}
