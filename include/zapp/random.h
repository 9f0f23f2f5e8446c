// Pseudo-random numbers and the natural cubic spline.
// The generators mix a 64-bit word with two xor-shifts, then advance its low
// 48 bits as the drand48 family's linear congruential generator.
#pragma once

#include <cstdint>

#include "zapp/runtime.h"

// Next integer in [0, 2^31) from the caller-owned state word *state, which
// it advances. Any value, 0 included, is a valid state; the same starting
// word always gives the same sequence. Safe from any thread for a word the
// thread owns.
int rand_int_from(uint64_t *state);

// Next integer in [0, 2^31) from a process-wide word that starts from a
// fixed built-in seed (so the sequence repeats from run to run). Unlocked:
// call from one thread (the GTK main thread).
int rand_int();

// Next double in [0, 1) from the caller-owned state word *state.
double rand_double_from(uint64_t *state);

// Next double in [0, 1) from a process-wide word seeded once, on first use
// (from any number of threads at once), from the whole seconds of
// monotonic_seconds(). Later calls are unlocked: call from one thread.
double rand_double();

// Sets up the process-wide natural cubic spline (second derivative zero at
// both ends) through npts points (x[i], y[i]), 2 to 100 of them, x strictly
// increasing. Replaces the previous spline. More than 100 points end the
// process through zappcrash("spline1(), > 100 data points"); an x not above
// the one before through zappcrash("spline1(), x-value not increasing").
// Fewer than 2 points give a constant spline (y[0]) or, with none, 0.
// One thread at a time.
void spline1(int npts, const float *x, const float *y);

// Value at x of the spline set up by the last spline1; outside the first
// and last point the end interval's cubic is extended (no clamping). Exact
// y at each point.
float spline_value(float x);
