// The curve data reader apart from the editor and its message, so that it
// is checked on any input.
#pragma once

#include <cstdio>

#include "zapp/curves.h"

// The curve fields of an editor, parsed and checked before any is stored.
struct curve_data {
  int count;
  int active[curve_max], vertical[curve_max], anchors[curve_max];
  float x[curve_max][curve_anchor_max], y[curve_max][curve_anchor_max];
};

// Reads curve data as curve_save writes it from the stream's position into
// `out`: true only when the curve count is `expected_count`, every flag is
// 0 or 1, every curve has 2 to curve_anchor_max anchors with x and y from
// 0 to 1 and x strictly increasing, and no line is longer than 998 bytes.
// `out` holds unchecked fields after a failure.
bool parse_curve_data(FILE *file, int expected_count, curve_data &out);
