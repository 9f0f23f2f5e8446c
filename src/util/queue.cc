// Queue: a bounded ring of xstring entries behind one mutex for passing
// texts between threads. A pop hands out the entry in storage of the
// calling thread, exchanged with the ring slot under the lock, so a push
// that refills the slot can never change what a consumer is reading.

#include <time.h>

#include <cstring>
#include <new>

#include "zapp/containers.h"

namespace {

constexpr char queue_word[] = "queue";
constexpr double full_retry_seconds = 0.001;  // step of a push waiting on a full queue

// The entry last popped by this thread; valid until its next pop.
xstring &popped_entry() {
  thread_local xstring entry;
  return entry;
}

void sleep_one_step() {
  timespec step{0, static_cast<long>(full_retry_seconds * 1e9)};
  nanosleep(&step, nullptr);
}

}  // namespace

Queue::Queue(int cap) : count(0) {
  memset(wmi, 0, sizeof wmi);
  memcpy(wmi, queue_word, sizeof queue_word);
  capacity = cap > 0 ? cap : 0;
  oldest = next_free = 0;
  entries = new (std::nothrow) Vxstring(capacity);
  if (!entries) zappcrash("Queue(), NEW fail %d", capacity);
  if (pthread_mutex_init(&mutex, nullptr) != 0) zappcrash("Queue(), mutex init fail");
}

Queue::~Queue() {
  if (memcmp(wmi, queue_word, sizeof queue_word) != 0) {
    zappcrash("~Queue wmi fail");
    return;
  }
  *const_cast<volatile char *>(&wmi[0]) = 0;  // kept: a later use must fail the check
  capacity = oldest = next_free = -1;
  count = -1;
  pthread_mutex_destroy(&mutex);
  delete entries;
  entries = nullptr;
}

void Queue::lock() {
  if (pthread_mutex_lock(&mutex) != 0) zappcrash("Queue mutex lock fail");
}

void Queue::unlock() {
  if (pthread_mutex_unlock(&mutex) != 0) zappcrash("Queue mutex unlock fail");
}

int Queue::push(const xstring &entry, double wait) {
  if (memcmp(wmi, queue_word, sizeof queue_word) != 0) {
    zappcrash("Queue::push wmi fail");
    return -1;
  }
  entry.check_integrity();
  return store(entry.text(), entry.length(), wait);
}

int Queue::push(const char *entry, double wait) {
  if (memcmp(wmi, queue_word, sizeof queue_word) != 0) {
    zappcrash("Queue::push wmi fail");
    return -1;
  }
  if (!entry) entry = "";
  return store(entry, static_cast<int>(strlen(entry)), wait);
}

int Queue::store(const char *text, int length, double wait) {
  double waited = 0;
  lock();
  while (count.load(std::memory_order_relaxed) == capacity) {
    unlock();
    if (waited >= wait) return -1;
    sleep_one_step();
    waited += full_retry_seconds;
    lock();
  }
  (*entries)[next_free].assign(text, length);
  if (++next_free == capacity) next_free = 0;
  int now = count.load(std::memory_order_relaxed) + 1;
  count.store(now, std::memory_order_relaxed);
  unlock();
  return now;
}

xstring *Queue::take(bool newest, const char *wmi_failure) {
  if (memcmp(wmi, queue_word, sizeof queue_word) != 0) {
    zappcrash("%s", wmi_failure);
    return nullptr;
  }
  xstring &out = popped_entry();
  lock();
  int now = count.load(std::memory_order_relaxed);
  if (now == 0) {
    unlock();
    return nullptr;
  }
  if (newest) {
    next_free = next_free == 0 ? capacity - 1 : next_free - 1;
    out.swap((*entries)[next_free]);
  } else {
    out.swap((*entries)[oldest]);
    if (++oldest == capacity) oldest = 0;
  }
  count.store(now - 1, std::memory_order_relaxed);
  unlock();
  return &out;
}

xstring *Queue::pop1() { return take(false, "Queue::pop1 wmi fail"); }

xstring *Queue::popN() { return take(true, "Queue::popN wmi fail"); }

int Queue::getCount() {
  if (memcmp(wmi, queue_word, sizeof queue_word) != 0) {
    zappcrash("Queue getCount wmi fail");
    return 0;
  }
  return count.load(std::memory_order_relaxed);
}
