// Process-wide state of the transient popups, shared by their sources and
// the tests that check it. Not installed. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

// Raised by every poptext_screen call; a timer carries the serial of the
// popup it was made for and does nothing once it has changed.
extern int poptext_serial;

// The current text popup window (GTK_WINDOW_POPUP holding one label), or
// null when there is none; and its label text (owned, the caller's text
// with a blank before and after), null with it.
extern GtkWidget *poptext_popup;
extern char *poptext_text;

// One image popup window. A slot is free while `window` is null; GTK clears
// it when the window is destroyed.
struct popup_image_slot {
  GtkWidget *window;          // the top-level window, or null
  GtkWidget *drawing_area;    // its child (never drawn itself: the window paints the picture)
  char *file;                 // path of the shown image, owned; kept after the window goes
  uint8_t fullscreen_wanted;  // the full-screen state the popup chose
  uint8_t fullscreen_actual;  // the state the window system last reported
};

constexpr int popup_image_slot_count = 10;
constexpr double popup_image_zoom_in = 1.33333;
constexpr double popup_image_zoom_out = 0.75;
constexpr int popup_image_default_size = 512;
constexpr int popup_image_min_extent = 500;  // width + height at or below this closes the window

extern popup_image_slot popup_image_slots[popup_image_slot_count];
extern int popup_image_current;     // slot of the most recent call
extern bool popup_image_show_hint;  // set until the first call has shown the hint
