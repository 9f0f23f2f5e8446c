// GTK set-up for the benchmarks that need a display: initialised once, with
// the calling thread recorded as the main thread as start-up would do.
#pragma once

#include <gtk/gtk.h>
#include <pthread.h>

#include "zapp/app.h"

inline bool gtk_ready() {
  static int state = 0;  // 0 untried, 1 ready, 2 no display
  if (state == 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    main_thread = pthread_self();
    main_thread_set = true;
  }
  return state == 1;
}
