// Shared inside the library and its tests only: the rotation with a chosen
// number of threads, so that tests can compare thread counts byte for byte.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

// rotate_pixbuf with the rows shared among `threads` threads (0: as many
// as the machine and the image size make worthwhile).
GdkPixbuf *rotate_pixbuf_threads(GdkPixbuf *image, float angle, int fill, unsigned threads);
