// Message boxes: OK box, yes/no question, posted notes.
#pragma once

#include <gtk/gtk.h>

#include "zapp/runtime.h"

// Shows a message with an OK button and waits until it is acknowledged.
// On threads other than main_thread (or before it is set) the message is
// shown through xmessage_popup instead.
ZAPP_PRINTF(2, 3) void zmessage_OK(GtkWindow *parent, const char *format, ...);
