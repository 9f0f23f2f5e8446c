// Temporary home folder and remembered positions for dialog tests.

#include "app_state.h"

#include <cstdio>

#include "zapp/dialog.h"
#include "zapp/process.h"

TempHomeFolder::TempHomeFolder() : saved_(home_folder) {
  // snprintf truncates a temporary path longer than the home_folder buffer and always ends it with
  // a NUL; saved_ already holds the previous value, so the destructor can put it back.
  snprintf(home_folder, sizeof home_folder, "%s", dir_.path().c_str());
}

TempHomeFolder::~TempHomeFolder() { snprintf(home_folder, sizeof home_folder, "%s", saved_.c_str()); }

void remember_position(const char *name, float x, float y, int width, int height) {
  // Takes the slot at the current count and advances the count, so successive calls append entries
  // in call order.
  zdialog_position &p = zdialog_positions[zdialog_positions_count++];
  snprintf(p.name, sizeof p.name, "%s", name);
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
}
