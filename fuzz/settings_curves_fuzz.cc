// Fuzz target of the settings file reader and the curve data reader. The
// first byte picks the curve count the reader expects; the rest is the
// file. Read values stay within the format's limits, curve data that
// passes holds what the format allows, and curves saved again load back.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/zdialog_settings_internal.h"
#include "widgets/curve_internal.h"
#include "fuzz_support.h"

namespace {

void check_curves(const curve_data &d, int expected) {
  check(d.count == expected);
  for (int c = 0; c < d.count; c++) {
    check(d.active[c] == 0 || d.active[c] == 1);
    check(d.vertical[c] == 0 || d.vertical[c] == 1);
    check(d.anchors[c] >= 2 && d.anchors[c] <= curve_anchor_max);
    for (int k = 0; k < d.anchors[c]; k++) {
      check(d.x[c][k] >= 0 && d.x[c][k] <= 1 && d.y[c][k] >= 0 && d.y[c][k] <= 1);
      if (k) check(d.x[c][k] > d.x[c][k - 1]);
    }
  }
}

// Writes the curves through curve_save and reads them back: the same
// curves within the 4 decimals written. Anchors closer than the rounding
// could merge are left out of this check.
void round_trip(const curve_data &d) {
  for (int c = 0; c < d.count; c++)
    for (int k = 1; k < d.anchors[c]; k++)
      if (d.x[c][k] - d.x[c][k - 1] < 0.001f) return;
  static curve_editor editor;
  memset(&editor, 0, sizeof editor);
  editor.curve_count = d.count;
  for (int c = 0; c < d.count; c++) {
    editor.curve_active[c] = d.active[c];
    editor.curve_vertical[c] = d.vertical[c];
    editor.anchor_count[c] = d.anchors[c];
    for (int k = 0; k < d.anchors[c]; k++) {
      editor.anchor_x[c][k] = d.x[c][k];
      editor.anchor_y[c][k] = d.y[c][k];
    }
  }
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  check(out != nullptr);
  check(curve_save(&editor, out) == 0);
  fclose(out);
  FILE *in = fmemopen(text, length, "r");
  check(in != nullptr);
  static curve_data back;
  check(parse_curve_data(in, d.count, back));
  fclose(in);
  free(text);
  for (int c = 0; c < d.count; c++) {
    check(back.active[c] == d.active[c] && back.vertical[c] == d.vertical[c] && back.anchors[c] == d.anchors[c]);
    for (int k = 0; k < d.anchors[c]; k++)
      check(std::fabs(back.x[c][k] - d.x[c][k]) <= 6e-5f && std::fabs(back.y[c][k] - d.y[c][k]) <= 6e-5f);
  }
}

void curves(const std::string &file, int expected) {
  static curve_data data;
  FILE *f = open_bytes(file);
  bool ok = parse_curve_data(f, expected, data);
  fclose(f);
  if (!ok) return;
  check_curves(data, expected);
  round_trip(data);
}

void settings(const std::string &file, int expected) {
  std::vector<pending_value> values;
  int curve_sets = 0;
  auto known = [](const char *name) {
    for (const char *p = name; *p; p++)
      if (*p < 'a' || *p > 'z') return false;
    return true;
  };
  auto load_curves = [&](FILE *from) {
    static curve_data data;
    curve_sets++;
    if (!parse_curve_data(from, expected, data)) return false;
    check_curves(data, expected);
    return true;
  };
  FILE *f = open_bytes(file);
  read_settings_values(f, known, load_curves, values);
  fclose(f);
  check(values.size() + curve_sets <= 300);
  for (const pending_value &v : values) {
    check(v.name.size() <= 100 && known(v.name.c_str()));
    check(v.name != "defcats" && v.name != "deftags");
    check(v.value.size() <= 1000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int expected = data[0] % 4 + 1;
  std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
  curves(file, expected);
  settings(file, expected);
  return 0;
}
