// The line splitting of command_popup apart from its reader thread and
// window, so that it is checked on any input.
#pragma once

#include <string>

// Formatted popup text including its NUL: the most one write shows.
constexpr int write_capacity = 999;

// Appends one output line (without its line end) to `out` as the popup
// shows it: a line longer than write_capacity - 2 bytes goes in pieces of
// whole UTF-8 characters where it can, each with its own line end.
void command_popup_add_line(std::string &out, const char *line);
