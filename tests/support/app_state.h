// Process-wide state of the library that tests point elsewhere and put
// back: the application's home folder and the table of remembered dialog
// positions.
#pragma once

#include <string>

#include "harness.h"

// Points the library's home_folder at a fresh temporary folder for the
// object's lifetime and restores the previous value afterwards (also when
// the test pointed it elsewhere meanwhile).
class TempHomeFolder {
public:
  TempHomeFolder();
  ~TempHomeFolder();
  TempHomeFolder(const TempHomeFolder &) = delete;
  TempHomeFolder &operator=(const TempHomeFolder &) = delete;
  const std::string &path() const { return dir_.path(); }
  std::string operator/(const std::string &name) const { return dir_ / name; }

private:
  TempDir dir_;
  std::string saved_;
};

// Appends a remembered position to zdialog_positions, as a saved dialog
// would have left it: `x` and `y` in percent of the parent, the size in
// pixels.
void remember_position(const char *name, float x, float y, int width, int height);
