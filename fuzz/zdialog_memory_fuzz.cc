// Fuzz target of the zdialog memory files: the bytes are read as
// "zdialog_inputs" and as "zdialog_geometry"; whatever they hold, the
// tables stay within their limits, and what was loaded saves and loads
// back to the same entries with the same names (for positions: those
// whose written line fits a line of the file).

#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/app.h"
#include "zapp/dialog.h"
#include "fuzz_support.h"

namespace {

void write_bytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  check(f != nullptr);
  if (size) check(fwrite(data, 1, size, f) == size);
  fclose(f);
}

void check_inputs() {
  check(zdialog_input_sets_count >= 0 && zdialog_input_sets_count <= zdialog_input_sets_max);
  for (int i = 0; i < zdialog_input_sets_count; i++) {
    const zdialog_input_set &s = zdialog_input_sets[i];
    check(strlen(s.title) <= 99);
    check(s.count >= 1 && s.count <= 300);
    for (int k = 0; k < s.count; k++) {
      size_t n = strlen(s.names[k]);
      check(n >= 1 && n <= 99);
      check(strlen(s.values[k]) <= 399);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string home;
  if (home.empty()) {
    gchar *made = g_dir_make_tmp("zdialog_memory_fuzz.XXXXXX", nullptr);
    check(made != nullptr);
    home = made;
    g_free(made);
    snprintf(home_folder, sizeof home_folder, "%s", home.c_str());
    zlog_level = 0;
  }

  write_bytes(home + "/zdialog_inputs", data, size);
  int sets = zdialog_inputs("load");
  check(sets == zdialog_input_sets_count);
  check_inputs();
  std::string first_title = sets ? zdialog_input_sets[0].title : "";
  check(zdialog_inputs("save") == sets);
  check(zdialog_inputs("load") == sets);
  check_inputs();
  if (sets) check(first_title == zdialog_input_sets[0].title);

  write_bytes(home + "/zdialog_geometry", data, size);
  int positions = zdialog_geometry("load");
  check(positions == zdialog_positions_count && positions <= zdialog_positions_max);
  // Entries whose written line fits the reader's 99 bytes come back with
  // their names, in order; numbers too long for that (hand-made files) do
  // not, and their lines' tails hold no "||" to make entries of their own.
  std::vector<std::string> fitting;
  for (int i = 0; i < positions; i++) {
    const zdialog_position &p = zdialog_positions[i];
    check(strlen(p.name) >= 3);
    int cc = snprintf(nullptr, 0, "%s || %0.1f %0.1f %d %d ", p.name, p.x, p.y, p.width, p.height);
    if (cc <= 99) fitting.push_back(p.name);
  }
  check(zdialog_geometry("save") == positions);
  check(zdialog_geometry("load") == static_cast<int>(fitting.size()));
  for (size_t i = 0; i < fitting.size(); i++) check(fitting[i] == zdialog_positions[i].name);
  return 0;
}
