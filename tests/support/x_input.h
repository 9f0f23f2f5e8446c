// Real input through the X server for both test drivers: pointer moves and
// clicks by xdotool, window closing through the window manager by wmctrl.
// No GTK here, so the in-process UI driver and the driver of other
// processes share one way of clicking. The programs are found on PATH and
// started without a shell; each run is bounded by ten seconds.
#pragma once

#include <string>
#include <vector>

// Runs xdotool with `args` split at blanks (numbers and subcommands such
// as "mousemove --sync 10 20"); false when it failed or took longer than
// ten seconds.
bool xdotool(const std::string &args);
// The same with the words given one by one (key names, window names).
bool xdotool(const std::vector<std::string> &args);

// Where the pointer is on the screen; false when xdotool cannot tell.
bool x_pointer(int &x, int &y);

// A real click of `button` at screen position (x, y). The pointer is moved
// there first and the click waits until it has arrived ("mousemove
// --sync", which is skipped when the pointer already is there: it would
// wait for a motion that never comes). `pause_seconds` passes between the
// arrival and the press, for widgets that react to the pointer entering
// (menu items). False when xdotool failed.
bool x_click(int x, int y, int button = 1, double pause_seconds = 0);

// Asks the window manager to close the top-level X window `id`, as its
// close button does. False when wmctrl failed.
bool x_wm_close(unsigned long id);
