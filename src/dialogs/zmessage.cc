// Message boxes. Until the dialog-based boxes exist, every box falls back
// to the external message program.

#include <cstdarg>
#include <cstdio>

#include "zapp/popups.h"

void zmessage_OK(GtkWindow *, const char *format, ...) {
  char message[2000];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  xmessage_popup(message);
}
