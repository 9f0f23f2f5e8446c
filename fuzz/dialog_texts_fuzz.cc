// Fuzz target of the dialog's small texts: range texts of spin and scale
// widgets ("low|high|step|value"), colour texts ("R|G|B") and position
// texts ("x/y"). Whatever they hold, reading never fails badly, and what
// was read writes back to a text that reads the same.

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/zdialog_internal.h"
#include "fuzz_support.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void range(const char *text) {
  double values[4];
  int status = zdialog_parse_range(text, values);
  check(status == 0 || status == 1);
  if (status != 0) return;
  char again[200];
  snprintf(again, sizeof again, "%.17g|%.17g|%.17g|%.17g", values[0], values[1], values[2], values[3]);
  double back[4];
  check(zdialog_parse_range(again, back) == 0);
  for (int k = 0; k < 4; k++) check(same(back[k], values[k]));
}

void colour(const char *text) {
  GdkRGBA rgba{0, 0, 0, 1};
  zdialog_parse_colour(text, rgba);
  check(std::isfinite(rgba.red) && std::isfinite(rgba.green) && std::isfinite(rgba.blue) && rgba.alpha == 1);
  char again[100];
  snprintf(again, sizeof again, "%d|%d|%d", int(rgba.red * 256), int(rgba.green * 256), int(rgba.blue * 256));
  GdkRGBA back{0, 0, 0, 1};
  zdialog_parse_colour(again, back);
  check(back.red == rgba.red && back.green == rgba.green && back.blue == rgba.blue);
}

void position(const char *text) {
  float x = 0, y = 0;
  if (!zdialog_parse_position(text, x, y)) return;
  char again[100];
  snprintf(again, sizeof again, "%.9g/%.9g", x, y);
  float bx = 1, by = 1;
  check(zdialog_parse_position(again, bx, by));
  check(same(bx, x) && same(by, y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *t = text.c_str();
  range(t);
  colour(t);
  position(t);
  return 0;
}
