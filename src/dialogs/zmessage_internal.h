// The timer rings of the self-closing notes, reached by the message-box
// tests to check which note a timer frees.
#pragma once

#include "zapp/dialog.h"

// The self-closing notes pending in the two timer rings, one ring for
// zmessage_post and one for zmessage_post_bold. Each ring index is advanced
// before use (wrapping from 99 to 0, so the first note uses slot 1). A
// timer frees its slot's note only when that pointer is still a live
// "post" dialog with the remembered serial, so a note freed meanwhile (or
// a newer note at the same address) is left alone. A 101st note posted
// while its slot's timer is pending takes the slot over. Main thread only.
struct post_timer_slot {
  zdialog *note;  // the note the timer will free
  int serial;     // its serial when it was posted
};
constexpr int post_timer_slots = 100;
extern post_timer_slot post_timers[2][post_timer_slots];  // [0] zmessage_post, [1] zmessage_post_bold
extern int post_timer_index[2];                           // last slot used in each ring
