// State of the help window and its navigation, process-wide and main
// thread only, reached by the viewer's tests and benchmark; written only
// by show_help_doc and help_event.
#pragma once

#include "zapp/viewers.h"

constexpr int help_history_max = 10;  // entries of the Back/Forward history

extern zdialog *help_window;                // popup of the last loaded document, or stale
extern int help_current_line;               // line last scrolled to the top
extern int help_history[help_history_max];  // visited lines, all 0 at first
extern int help_history_index;              // current entry, 0 at first
