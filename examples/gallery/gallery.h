// The gallery: a main window on the library (menu bar, toolbar, status bar
// and a vertical icon menu) whose entries each open one demonstration of
// what the library can do.
//
// Adding a demonstration
// ----------------------
// Put it in its own file, examples/gallery/demo_<name>.cc (the build takes
// every .cc file of this folder into the program, so no list needs
// editing), and register it with GALLERY_DEMO at file scope:
//
//   #include "gallery.h"
//
//   namespace {
//   void run_clock() {
//     gallery_status("clock demo opened");
//     zmessage_OK(gallery_window(), "it is %s", "late");
//   }
//   }  // namespace
//
//   GALLERY_DEMO(clock, "Clock", "clock.png", "what time it is", run_clock);
//
// The first argument is a unique C identifier; then the entry's label,
// its icon (a PNG in examples/gallery/icons/, 48 x 48; null or a missing
// file shows the plain "demo.png"), the description that pops up when the
// pointer rests on the entry, and the function that opens the demo.
// Entries are listed in the order of their labels.
//
// The function runs on the main thread inside a mouse or menu handler. It
// may open modeless windows and return, or wait for a dialog with
// zdialog_await (the gallery stays alive meanwhile). Show what happens in
// the status bar with gallery_status, so that a tester can see the events
// and the GUI tests can read them.
#pragma once

#include "zapp/zapp.h"

// One registered demonstration. All texts are the registrant's literals.
struct GalleryDemo {
  const char *title;        // label in the icon menu and the "Demos" menu
  const char *icon;         // icon file in the gallery's image folder, or null
  const char *description;  // popup text of the icon-menu entry
  void (*run)();            // opens the demonstration
};

// Adds a demonstration to the list; called by GALLERY_DEMO's static
// registrar before main runs.
void gallery_register(const GalleryDemo &demo);

struct GalleryRegistrar {
  explicit GalleryRegistrar(const GalleryDemo &demo) { gallery_register(demo); }
};

#define GALLERY_DEMO(id, title, icon, description, function) \
  static const GalleryRegistrar gallery_demo_##id({title, icon, description, function})

// The gallery's main window (also the library's main_window).
GtkWindow *gallery_window();

// Shows the formatted text (cut to 299 bytes) on the gallery's status bar
// and logs it as "gallery: <text> \n" so that it can be followed in the log
// file as well.
ZAPP_PRINTF(1, 2) void gallery_status(const char *format, ...);
