// Threads, process-wide locks, lock files and timing.
// Thread creation and joining never fail quietly: they retry a transient
// shortage and otherwise end the process through zexit. Any thread.
#pragma once

#include <pthread.h>

#include "zapp/runtime.h"

// ---- Timing. All times are doubles in seconds. ----

// Seconds of the raw monotonic clock (CLOCK_MONOTONIC_RAW). Not related to
// the time of day; only differences mean anything.
double monotonic_seconds();

// Stores the wall-clock time (gettimeofday) in *t.
void wall_timer_start(double *t);

// Wall-clock time now minus *t (a value stored by wall_timer_start).
double wall_timer_elapsed(double *t);

// Processor time used by the process (all threads), from clock().
double cpu_seconds();

// Stores cpu_seconds() in *t.
void cpu_timer_start(double *t);

// cpu_seconds() minus *t.
double cpu_timer_elapsed(double *t);

// User plus system time of the process from getrusage; 0 when getrusage
// fails.
double cpu_seconds_rusage();

// Sleeps x seconds (nothing for x <= 0); an interrupted sleep is not resumed.
void sleep_seconds(double x);

// Waits about `seconds`, processing GTK events every 0.01 seconds (through
// pump_ui_events of zapp/shell.h, so only on main_thread).
void pumping_sleep(float seconds);

// Busy-waits x seconds on monotonic_seconds() without sleeping, keeping a
// processor busy; returns at once for x <= 0.
void spin_wait_seconds(double x);

// ---- Threads. ----

// Starts function(argument) on a joinable thread with default attributes
// and returns its id, which must be passed to join_thread exactly once.
// EAGAIN is retried up to 1000 times, 0.001 seconds apart; when no try
// succeeds (or on any other error) the process ends through
// zexit("pthread_create() failure: <system error text>").
pthread_t start_joinable_thread(void *(*function)(void *), void *argument);

// Starts function(argument) on a detached thread; retries EAGAIN up to
// 1000 times, then ends through zexit. Returns 0.
int launch_detached_thread(void *(*function)(void *), void *argument);

// Waits until `thread` (from start_joinable_thread) has ended; returns 0.
// A failing join (for example a thread joining itself) ends the process
// through zexit("pthread_join() failure: <system error text>").
int join_thread(pthread_t thread);

// count > 0: (re)initialises the process-wide barrier for `count` threads;
// this must not happen while threads wait at it. count = 0: waits at the
// barrier until `count` threads have arrived, then all go on (at once when
// no barrier was ever set up).
void thread_barrier(int count);

// Pins the calling thread to processor `cpu`. A number not below the
// number of processors (read on the first call) changes nothing and logs
// nothing; a refused pinning (for example a negative number, which gives
// an empty set) logs "set_cpu_affinity() <system error text> \n".
void set_cpu_affinity(int cpu);

// ---- Process-wide locks. ----

// flag non-zero: locks the general application mutex (blocking);
// flag zero: unlocks it (the same thread must have locked it).
void app_mutex_lock(int flag);

// Takes the resource whose flag (caller-owned int: 0 free, 1 taken) is
// *flag: returns 1 when it was free and is now taken by the caller, 0 when
// it is taken. Never blocks for long: a taken flag is refused without
// locking.
int resource_lock(int *flag);

// Frees a resource taken with resource_lock. A flag that is not 1 is a
// programming error: zappcrash("resource not locked").
void resource_unlock(int *flag);

// Locks the counter mutex and returns *value, LEAVING THE MUTEX LOCKED: the
// same thread must follow with locked_int_put, making a read-modify-write
// over two calls.
int locked_int_get(int *value);

// Stores new_value in *value and unlocks the counter mutex locked by
// locked_int_get.
void locked_int_put(int *value, int new_value);

// Adds `increment` to *value under the counter mutex; returns the new value.
int locked_int_add(int *value, int increment);

// Takes an exclusive lock on the file `lock_file` (created with mode 0666,
// less the umask, if missing; it stays on disk), waiting as long as another
// process or thread holds it. Returns the lock id: the file descriptor plus
// 1, never 0. A lock file that cannot be opened ends the process through
// zappcrash("global_lock() <system error text>").
int global_lock(const char *lock_file);

// Releases a lock from global_lock by closing its descriptor. A failing
// close ends the process through zappcrash("global_unlock() <error text>").
void global_unlock(int lock_id);
