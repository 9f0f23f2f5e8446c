// A lock-free ring of short text messages from one producer thread to one
// consumer thread. A slot's pointer is the only signal between the sides:
// null means empty; the producer publishes a full copy, the consumer takes
// it and owns it from then on.
#pragma once

#include "zapp/runtime.h"

// Caller-owned record; msgring_init fills it. The fields belong to the ring
// functions: each side writes only its own last index.
struct msgring {
  int count = 0;            // number of slots; 0 before init and after free
  int last_put = -1;        // slot most recently filled by the producer
  int last_got = -1;        // slot most recently emptied by the consumer
  char **slots = nullptr;   // count pointers (zmem_alloc); null = empty slot
};

// Sets up `count` empty slots (count >= 1; a smaller count is a programming
// error: zappcrash). Call while neither side is active.
void msgring_init(msgring *ring, int count);

// Producer side: formats the message (printf rules; longer than 198
// characters is cut to 198), waits while the next slot is full (sleeping
// 0.01 s between looks, no time-out), then stores a copy there. A ring
// that has no slots (never set up, or freed) takes nothing.
ZAPP_PRINTF(2, 3) void msgring_put(msgring *ring, const char *format, ...);

// Consumer side: the next message in order, owned by the caller (zmem_free),
// or null when none is waiting or the ring has no slots.
//
//   while (char *m = msgring_get(&ring)) { show(m); zmem_free(m); }
char *msgring_get(msgring *ring);

// Releases the messages still waiting and the slot table; the ring then has
// no slots. A second free does nothing. Call while neither side is active.
void msgring_free(msgring *ring);
