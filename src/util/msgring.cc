// The message ring: one producer, one consumer, no lock. The slot pointer
// is stored with release order after the copy is complete and loaded with
// acquire order, so a consumer that sees a pointer sees the whole text.

#include "zapp/msgring.h"

#include <cstdarg>
#include <cstdio>

#include "zapp/shell.h"
#include "zapp/threads.h"

namespace {

int next_slot(const msgring *ring, int index) { return index + 1 >= ring->count ? 0 : index + 1; }

char *load_slot(char **slot) { return __atomic_load_n(slot, __ATOMIC_ACQUIRE); }
void store_slot(char **slot, char *value) { __atomic_store_n(slot, value, __ATOMIC_RELEASE); }

}  // namespace

void msgring_init(msgring *ring, int count) {
  if (count < 1) zappcrash("msgring_init() bad count: %d", count);
  ring->count = count;
  ring->last_put = -1;
  ring->last_got = -1;
  ring->slots = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
}

void msgring_put(msgring *ring, const char *format, ...) {
  if (ring->count <= 0 || !ring->slots) return;
  char message[199];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);

  int next = next_slot(ring, ring->last_put);
  while (load_slot(&ring->slots[next])) sleep_seconds(0.01);
  store_slot(&ring->slots[next], zstrdup(message));
  ring->last_put = next;
}

char *msgring_get(msgring *ring) {
  if (ring->count <= 0 || !ring->slots) return nullptr;
  int next = next_slot(ring, ring->last_got);
  char *message = load_slot(&ring->slots[next]);
  if (!message) return nullptr;
  store_slot(&ring->slots[next], nullptr);
  ring->last_got = next;
  return message;
}

void msgring_free(msgring *ring) {
  if (ring->count <= 0 || !ring->slots) {
    ring->count = 0;
    return;
  }
  for (int i = 0; i < ring->count; i++) zmem_free(ring->slots[i]);
  zmem_free(ring->slots);
  ring->slots = nullptr;
  ring->count = 0;
}
