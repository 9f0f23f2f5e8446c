// Timing and sleeps, joinable and detached threads, the thread barrier,
// CPU pinning, the process-wide mutexes and the lock shared between
// processes through a lock file.

#include "zapp/threads.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "zapp/shell.h"

namespace {

std::mutex app_mutex;       // the general mutex of app_mutex_lock
std::mutex resource_mutex;  // guards the caller-owned flags of resource_lock
std::mutex counter_mutex;   // guards the locked int operations

struct {
  pthread_barrier_t barrier;
  bool initialised = false;  // barrier has been set up at least once
} thread_barrier_state;

}  // namespace

// ---- Timing ----

double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void wall_timer_start(double *t) {
  timeval now{};
  gettimeofday(&now, nullptr);
  *t = now.tv_sec + now.tv_usec * 1e-6;
}

double wall_timer_elapsed(double *t) {
  double now;
  wall_timer_start(&now);
  return now - *t;
}

double cpu_seconds() { return clock() / 1000000.0; }

void cpu_timer_start(double *t) { *t = cpu_seconds(); }

double cpu_timer_elapsed(double *t) { return cpu_seconds() - *t; }

double cpu_seconds_rusage() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  double user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6;
  double system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  return user + system;
}

void spin_wait_seconds(double x) {
  if (!(x > 0)) return;
  double end = monotonic_seconds() + x;
  while (end > monotonic_seconds()) {
  }
}

void sleep_seconds(double x) {
  if (!(x > 0)) return;
  timespec t{};
  t.tv_sec = static_cast<int32_t>(x);
  t.tv_nsec = static_cast<long>((x - t.tv_sec) * 1e9);
  nanosleep(&t, nullptr);
}

void pumping_sleep(float seconds) {
  while (seconds > 0) {
    pump_ui_events(0);
    sleep_seconds(0.01);
    seconds -= 0.01f;
  }
}

// ---- Threads ----

int launch_detached_thread(void *(*function)(void *), void *argument) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int error = 0;
  for (int tries = 0; tries < 1000; tries++) {
    pthread_t thread;
    error = pthread_create(&thread, &attributes, function, argument);
    if (error == 0) {
      pthread_attr_destroy(&attributes);
      return 0;
    }
    sleep_seconds(0.001);
    if (error != EAGAIN) break;
  }
  pthread_attr_destroy(&attributes);
  zexit("pthread_create() failure: %s", strerror(error));
}


pthread_t start_joinable_thread(void *(*function)(void *), void *argument) {
  int error = 0;
  for (int tries = 0; tries < 1000; tries++) {
    pthread_t thread;
    error = pthread_create(&thread, nullptr, function, argument);
    if (error == 0) return thread;
    if (error != EAGAIN) break;
    sleep_seconds(0.001);
  }
  zexit("pthread_create() failure: %s", strerror(error));
}

int join_thread(pthread_t thread) {
  int error = pthread_join(thread, nullptr);
  if (error) zexit("pthread_join() failure: %s", strerror(error));
  return 0;
}

void thread_barrier(int count) {
  auto &state = thread_barrier_state;
  if (count > 0) {
    if (state.initialised) pthread_barrier_destroy(&state.barrier);
    pthread_barrier_init(&state.barrier, nullptr, count);
    state.initialised = true;
    return;
  }
  if (!state.initialised) return;  // no barrier was ever set up: nobody to wait for
  pthread_barrier_wait(&state.barrier);
}

void set_cpu_affinity(int cpu) {
  static const int processors = get_nprocs();  // read once, thread-safely
  if (cpu >= processors) return;

  cpu_set_t set;  // 1024 processors, 128 bytes
  CPU_ZERO(&set);
  if (cpu >= 0 && cpu < 1024) CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0)
    zlog(1, "set_cpu_affinity() %s \n", strerror(errno));
}

// ---- Process-wide locks ----

void app_mutex_lock(int flag) {
  if (flag)
    app_mutex.lock();
  else
    app_mutex.unlock();
}

// The flag is read once without the mutex (a cheap refusal), so every
// access goes through atomic_ref to keep that read well defined.
int resource_lock(int *flag) {
  std::atomic_ref<int> taken(*flag);
  if (taken.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> hold(resource_mutex);
  if (taken.load(std::memory_order_relaxed)) return 0;
  taken.store(1, std::memory_order_release);
  return 1;
}

void resource_unlock(int *flag) {
  std::atomic_ref<int> taken(*flag);
  std::unique_lock<std::mutex> hold(resource_mutex);
  if (taken.load(std::memory_order_relaxed) != 1) {
    hold.unlock();
    zappcrash("resource not locked");
    return;
  }
  taken.store(0, std::memory_order_release);
}

int locked_int_get(int *value) {
  counter_mutex.lock();
  return *value;
}

void locked_int_put(int *value, int new_value) {
  *value = new_value;
  counter_mutex.unlock();
}

int locked_int_add(int *value, int increment) {
  std::lock_guard<std::mutex> hold(counter_mutex);
  *value += increment;
  return *value;
}

// The descriptor is close-on-exec so that commands started while the lock
// is held do not keep it alive after global_unlock.
int global_lock(const char *lock_file) {
  for (;;) {
    int fd = open(lock_file, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      zappcrash("global_lock() %s", strerror(errno));
      return 0;  // only when a crash report is already under way
    }
    if (flock(fd, LOCK_EX) == 0) return fd + 1;
    close(fd);
    sleep_seconds(0.001);
  }
}

void global_unlock(int lock_id) {
  if (close(lock_id - 1) != 0) zappcrash("global_unlock() %s", strerror(errno));
}
