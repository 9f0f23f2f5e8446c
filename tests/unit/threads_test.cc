// Clocks and timers, joinable threads, the barrier, CPU pinning, the
// process-wide locks and the lock file shared between processes. Paths that
// end the process run in a child leading its own process group. Nothing
// here passes or fails on how long something takes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/threads.h"

namespace {

double rusage_sum() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// Burns processor time until clock() has advanced, failing after 30 s of
// wall time instead of hanging.
void burn_cpu() {
  clock_t start = clock();
  double give_up = monotonic_seconds() + 30;
  volatile unsigned sink = 0;
  while (clock() - start < CLOCKS_PER_SEC / 50) {
    for (int i = 0; i < 100000; i++) sink = sink + i;
    ASSERT_LT(monotonic_seconds(), give_up) << "processor time does not advance";
  }
}

// ---- Timing ----

TEST(Timing, MonotonicClockNeverGoesBack) {
  double last = monotonic_seconds();
  for (int i = 0; i < 10000; i++) {
    double now = monotonic_seconds();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Timing, SpinWaitLastsAtLeastTheTimeAsked) {
  double start = monotonic_seconds();
  spin_wait_seconds(0.02);
  EXPECT_GE(monotonic_seconds() - start, 0.02);
}

TEST(Timing, SpinWaitOfZeroOrLessReturns) {
  // a wrong test of the end spins for ever: each call gets a child of its
  // own and ten seconds, a bound no correct call comes near
  for (double x : {0.0, -5.0, std::nan("")}) {
    ChildResult r = run_in_child(
        [x] {
          spin_wait_seconds(x);
          printf("returned\n");
        },
        10);
    EXPECT_FALSE(r.timed_out) << "spin_wait_seconds(" << x << ") did not return";
    EXPECT_EQ(r.output, "returned\n") << x;
  }
}

TEST(Timing, WallTimerUsesTheTimeOfDay) {
  double t = 0;
  time_t before = time(nullptr);
  wall_timer_start(&t);
  time_t after = time(nullptr);
  // time() reads a coarse clock that may lag the time of day by a tick, so
  // near a second boundary it can still name the previous second
  EXPECT_GE(t, static_cast<double>(before) - 1);
  EXPECT_LT(t, static_cast<double>(after) + 2);

  spin_wait_seconds(0.01);
  double elapsed = wall_timer_elapsed(&t);
  EXPECT_GT(elapsed, 0.005);  // the time of day may be slewed slightly
}

TEST(Timing, CpuSecondsIsClockInMillionths) {
  clock_t before = clock();
  double seconds = cpu_seconds();
  clock_t after = clock();
  EXPECT_GE(seconds, before / 1e6);
  EXPECT_LE(seconds, after / 1e6);
}

TEST(Timing, CpuTimerMeasuresProcessorTimeUsed) {
  double t = 0;
  cpu_timer_start(&t);
  burn_cpu();
  EXPECT_GE(cpu_timer_elapsed(&t), 0.02);
}

TEST(Timing, RusageReportsUserAndSystemTimeTogether) {
  burn_cpu();
  for (int i = 0; i < 200; i++) close(open("/dev/null", O_RDONLY));  // some system time
  double before = rusage_sum();
  double value = cpu_seconds_rusage();
  double after = rusage_sum();
  EXPECT_GE(value, before);
  EXPECT_LE(value, after);
  EXPECT_GT(value, 0.0);
}

// ---- Threads ----

struct Work {
  int *value;
  int rounds;
};

void *add_locked(void *argument) {
  auto *w = static_cast<Work *>(argument);
  for (int i = 0; i < w->rounds; i++) locked_int_add(w->value, 1);
  return nullptr;
}

void *get_and_put(void *argument) {
  auto *w = static_cast<Work *>(argument);
  for (int i = 0; i < w->rounds; i++) {
    int v = locked_int_get(w->value);
    locked_int_put(w->value, v + 1);
  }
  return nullptr;
}

volatile int app_counter = 0;  // guarded by app_mutex_lock only

void *add_under_app_mutex(void *argument) {
  auto *w = static_cast<Work *>(argument);
  for (int i = 0; i < w->rounds; i++) {
    app_mutex_lock(1);
    app_counter = app_counter + 1;
    app_mutex_lock(0);
  }
  return nullptr;
}

struct CounterCase {
  const char *name;
  void *(*worker)(void *);
};

class LockedCounters : public ::testing::TestWithParam<CounterCase> {};

// Eight joinable threads increment one int; a lock that does not serialise
// loses increments.
TEST_P(LockedCounters, EightThreadsLoseNoIncrement) {
  int value = 0;
  app_counter = 0;
  Work work{&value, 20000};
  std::vector<pthread_t> threads;
  for (int i = 0; i < 8; i++) threads.push_back(start_joinable_thread(GetParam().worker, &work));
  for (pthread_t t : threads) EXPECT_EQ(join_thread(t), 0);
  int total = GetParam().worker == add_under_app_mutex ? app_counter : value;
  EXPECT_EQ(total, 8 * 20000);
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedCounters,
                         ::testing::Values(CounterCase{"locked_int_add", add_locked},
                                           CounterCase{"locked_int_get_put", get_and_put},
                                           CounterCase{"app_mutex", add_under_app_mutex}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LockedInt, AddReturnsTheNewValue) {
  int value = 40;
  EXPECT_EQ(locked_int_add(&value, 2), 42);
  EXPECT_EQ(locked_int_add(&value, -50), -8);
  EXPECT_EQ(locked_int_get(&value), -8);
  locked_int_put(&value, 7);
  EXPECT_EQ(value, 7);
}

void *return_argument(void *argument) { return argument; }

TEST(JoinThread, JoiningItselfEndsTheProcess) {
  auto r = run_in_child([] {
    join_thread(pthread_self());
    printf("returned\n");
  });
  EXPECT_EQ(r.output, "zexit: pthread_join() failure: " + std::string(strerror(EDEADLK)) + "\n");
  EXPECT_TRUE(r.exited && r.status == kExitFatal);
}

TEST(StartJoinableThread, EndsTheProcessWhenNoThreadCanBeMade) {
  auto r = run_in_child([] {
    // every default-attribute thread now asks for an impossible stack
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{1} << 46);
    pthread_setattr_default_np(&attr);
    start_joinable_thread(return_argument, nullptr);
    printf("returned\n");
  });
  EXPECT_EQ(r.output, "zexit: pthread_create() failure: " + std::string(strerror(EAGAIN)) + "\n");
  EXPECT_TRUE(r.exited && r.status == kExitFatal);
}

std::atomic<int> arrived{0};
std::atomic<int> early_leavers{0};

void *meet_at_barrier(void *argument) {
  int parties = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  arrived++;
  thread_barrier(0);
  if (arrived.load() < parties) early_leavers++;
  return nullptr;
}

// Nobody passes the barrier before all parties have arrived; a second
// positive count replaces the barrier. The barrier is process-wide and a
// forked child inherits it, so it is set up only in a child: a barrier left
// in the test process would hold up every later test that waits at none.
TEST(ThreadBarrier, ReleasesOnlyWhenAllHaveArrived) {
  auto r = run_in_child(
      [] {
        for (int parties : {4, 3}) {
          arrived = 0;
          early_leavers = 0;
          thread_barrier(parties);
          std::vector<pthread_t> threads;
          for (int i = 0; i < parties - 1; i++)
            threads.push_back(start_joinable_thread(meet_at_barrier, reinterpret_cast<void *>(intptr_t{parties})));
          meet_at_barrier(reinterpret_cast<void *>(intptr_t{parties}));
          for (pthread_t t : threads) join_thread(t);
          printf("%d arrived, %d early\n", arrived.load(), early_leavers.load());
        }
      },
      20);
  EXPECT_EQ(r.output, "4 arrived, 0 early\n3 arrived, 0 early\n");
}

TEST(ThreadBarrier, WaitWithoutABarrierReturns) {
  auto r = run_in_child(
      [] {
        thread_barrier(0);
        printf("passed\n");
      },
      20);
  EXPECT_EQ(r.output, "passed\n");
}

// ---- CPU pinning ----

TEST(SetCpuAffinity, PinsTheCallingThreadOnly) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = -1;
  for (int c = get_nprocs() - 1; c >= 0; c--)
    if (CPU_ISSET(c, &allowed)) cpu = c;
  ASSERT_GE(cpu, 0);

  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  std::thread worker([&] {
    set_cpu_affinity(cpu);
    sched_getaffinity(0, sizeof pinned, &pinned);
  });
  worker.join();
  EXPECT_EQ(CPU_COUNT(&pinned), 1);
  EXPECT_TRUE(CPU_ISSET(cpu, &pinned));

  cpu_set_t mine;
  sched_getaffinity(0, sizeof mine, &mine);
  EXPECT_TRUE(CPU_EQUAL(&mine, &allowed));
}

TEST(SetCpuAffinity, ProcessorNumberPastTheLastChangesNothing) {
  auto r = run_in_child([] {
    cpu_set_t before, after;
    sched_getaffinity(0, sizeof before, &before);
    set_cpu_affinity(get_nprocs());
    set_cpu_affinity(5000);
    sched_getaffinity(0, sizeof after, &after);
    printf(CPU_EQUAL(&before, &after) ? "unchanged\n" : "changed\n");
  });
  EXPECT_EQ(r.output, "unchanged\n");
}

TEST(SetCpuAffinity, NegativeNumberIsLoggedAndRefused) {
  auto r = run_in_child([] {
    cpu_set_t before, after;
    sched_getaffinity(0, sizeof before, &before);
    set_cpu_affinity(-1);
    sched_getaffinity(0, sizeof after, &after);
    printf(CPU_EQUAL(&before, &after) ? "unchanged\n" : "changed\n");
  });
  EXPECT_EQ(r.output, "set_cpu_affinity() " + std::string(strerror(EINVAL)) + " \nunchanged\n");
}

// ---- Resource flags ----

TEST(ResourceLock, TakesAFreeFlagAndRefusesATakenOne) {
  int flag = 0;
  EXPECT_EQ(resource_lock(&flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(resource_lock(&flag), 0);
  EXPECT_EQ(flag, 1);
  resource_unlock(&flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(resource_lock(&flag), 1);
  resource_unlock(&flag);
  EXPECT_EQ(resource_lock(&flag), 1);
  resource_unlock(&flag);
}

// Eight threads compete for one flag; whoever gets it must be alone.
TEST(ResourceLock, AtMostOneHolderUnderContention) {
  int flag = 0;
  std::atomic<int> holders{0}, overlaps{0}, takes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; i++) {
        if (!resource_lock(&flag)) continue;
        if (holders.fetch_add(1) != 0) overlaps++;
        takes++;
        holders.fetch_sub(1);
        resource_unlock(&flag);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_GT(takes, 0);
  EXPECT_EQ(flag, 0);
}

class ResourceUnlockMisuse : public ::testing::TestWithParam<int> {};

TEST_P(ResourceUnlockMisuse, FlagNotTakenEndsWithCrashReport) {
  int value = GetParam();
  auto r = crash_in_child([value] {
    int flag = value;
    resource_unlock(&flag);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "resource not locked"));
}

INSTANTIATE_TEST_SUITE_P(FlagValues, ResourceUnlockMisuse, ::testing::Values(0, 2, -1));

// ---- Lock files ----

TEST(GlobalLock, IdIsTheDescriptorPlusOneOfTheCreatedFile) {
  TempDir dir;
  std::string path = dir / "lockfile";
  auto r = run_in_child([&] {
    umask(022);
    int id = global_lock(path.c_str());
    struct stat by_fd {}, by_path {};
    if (id < 1 || fstat(id - 1, &by_fd) != 0 || stat(path.c_str(), &by_path) != 0) {
      printf("no lock file\n");
      return;
    }
    printf("same file %d, mode %o\n", by_fd.st_ino == by_path.st_ino, by_path.st_mode & 0777);
    global_unlock(id);
    printf("closed %d\n", fcntl(id - 1, F_GETFD) == -1);
  });
  EXPECT_EQ(r.output, "same file 1, mode 644\nclosed 1\n");
  EXPECT_TRUE(path_exists(path));  // lock files stay
}

// Appends one line to `path` in a single write.
void note(const std::string &path, const std::string &line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) _exit(4);
  close(fd);
}

// Waits until `path` contains `text`; ends the child after 30 s.
void wait_for(const std::string &path, const std::string &text) {
  double give_up = monotonic_seconds() + 30;
  while (read_file(path).find(text) == std::string::npos) {
    if (monotonic_seconds() > give_up) _exit(5);
    usleep(1000);
  }
}

// The first process holds the lock while the second asks for it; the
// holder lingers after seeing the second one try, so a lock that did not
// serialise would let "two in" in before "one out". With a working lock
// the order is fixed whatever the timing.
TEST(GlobalLock, SerialisesTwoProcesses) {
  TempDir dir;
  std::string lock = dir / "lock", log = dir / "log";
  auto first = std::async(std::launch::async, [&] {
    return run_in_child(
        [&] {
          int id = global_lock(lock.c_str());
          note(log, "one in");
          wait_for(log, "two trying");
          usleep(200000);
          note(log, "one out");
          global_unlock(id);
        },
        60);
  });
  auto second = std::async(std::launch::async, [&] {
    return run_in_child(
        [&] {
          wait_for(log, "one in");
          note(log, "two trying");
          int id = global_lock(lock.c_str());
          note(log, "two in");
          global_unlock(id);
        },
        60);
  });
  ChildResult a = first.get(), b = second.get();
  EXPECT_TRUE(a.exited && a.status == 0) << a.output;
  EXPECT_TRUE(b.exited && b.status == 0) << b.output;
  EXPECT_EQ(read_file(log), "one in\ntwo trying\none out\ntwo in\n");
}

TEST(GlobalLock, UnopenableLockFileEndsWithCrashReport) {
  TempDir dir;
  std::string path = dir / "missing-folder/lock";
  auto r = crash_in_child([&] { global_lock(path.c_str()); });
  EXPECT_TRUE(ended_through_zappcrash(r, "global_lock() " + std::string(strerror(ENOENT))));
}

TEST(GlobalUnlock, FailingCloseEndsWithCrashReport) {
  auto r = crash_in_child([] {
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    global_unlock(fd + 1);  // already closed
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "global_unlock() " + std::string(strerror(EBADF))));
}

}  // namespace
