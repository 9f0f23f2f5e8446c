// Interim: the transient text popups are being added in parallel. Until
// their header exists, the menus build with popups that show nothing.
#pragma once

#ifdef ZAPP_HAVE_POPTEXT
#include "zapp/transient.h"
#else
#include <gtk/gtk.h>
inline void poptext_screen(const char *, int, int, double, double) {}
inline void poptext_mouse(const char *, int, int, double, double) {}
inline void poptext_widget(GtkWidget *, const char *, int, int, double, double) {}
#endif
