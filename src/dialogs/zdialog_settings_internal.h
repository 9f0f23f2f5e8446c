// The settings file reader apart from the dialog it fills, so that it is
// checked on any input.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One value of a settings file, to be put once the whole file passed.
struct pending_value {
  std::string name, value;
};

// Reads the lines of a settings file (at most 300, up to "end"; a line of
// 999 bytes or more is skipped whole, as are lines without " ==", names
// over 100 bytes, "defcats" and "deftags", and values over 1000 bytes),
// appending name and value (backslash-n back to line ends) to `values`.
// A "curves" line hands the stream to `load_curves`. False when a name is
// not `known` or `load_curves` fails; true otherwise.
bool read_settings_values(FILE *file, const std::function<bool(const char *name)> &known,
                          const std::function<bool(FILE *file)> &load_curves, std::vector<pending_value> &values);
