// Pointer input and window-manager requests through xdotool and wmctrl,
// started without a shell and bounded by the harness's child runner.

#include "x_input.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "harness.h"

namespace {

constexpr double kBound = 10;  // seconds any one program may take

// Splits on whitespace with no quoting: "mousemove 10 20" gives {"xdotool", "mousemove", "10",
// "20"}; arguments containing spaces need the vector overload.
std::vector<std::string> words(const std::string &program, const std::string &args) {
  std::vector<std::string> argv{program};
  std::istringstream in(args);
  for (std::string w; in >> w;) argv.push_back(w);
  return argv;
}

// Success only on a normal exit with status 0; output is copied even on failure, and the failed
// command line goes to stderr.
bool run(const std::vector<std::string> &argv, std::string *output = nullptr) {
  ChildResult r = run_program(argv, {}, kBound);
  if (output) *output = r.output;
  if (r.exited && r.status == 0) return true;
  std::string line;
  for (const auto &a : argv) line += (line.empty() ? "" : " ") + a;
  fprintf(stderr, "failed: %s\n", line.c_str());
  return false;
}

}  // namespace

bool xdotool(const std::string &args) { return run(words("xdotool", args)); }

bool xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

// Reads the X= and Y= lines of the --shell output; both must be present for true.
bool x_pointer(int &x, int &y) {
  std::string out;
  if (!run({"xdotool", "getmouselocation", "--shell"}, &out)) return false;
  bool have_x = false, have_y = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (sscanf(line.c_str(), "X=%d", &x) == 1) have_x = true;
    if (sscanf(line.c_str(), "Y=%d", &y) == 1) have_y = true;
  }
  return have_x && have_y;
}

bool x_click(int x, int y, int button, double pause_seconds) {
  std::ostringstream args;
  int px = -1, py = -1;
  // Moves only when the pointer is elsewhere or its position is unknown; --sync waits until the
  // pointer has arrived before the click.
  if (!x_pointer(px, py) || px != x || py != y) args << "mousemove --sync " << x << " " << y << " ";
  if (pause_seconds > 0) args << "sleep " << pause_seconds << " ";
  args << "click " << button;
  return xdotool(args.str());
}

bool x_wm_close(unsigned long id) {
  char window[32];
  // wmctrl -i takes the id as hex with a 0x prefix, e.g. id 4194311 becomes "0x400007".
  snprintf(window, sizeof window, "0x%lx", id);
  return run({"wmctrl", "-i", "-c", window});
}
