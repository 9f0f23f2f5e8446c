// Pseudo-random integers and doubles (xor-shift mixing in front of the
// drand48 linear congruential step) and the process-wide natural cubic
// spline used by the curve editor.

#include "zapp/random.h"

#include <mutex>

#include "zapp/threads.h"

namespace {

constexpr uint64_t lcg_multiplier = 0x5DEECE66DULL;  // the drand48 family's
constexpr uint64_t lcg_addend = 11;
constexpr uint64_t low48 = (1ULL << 48) - 1;

// One step on the state word; returns the new 48-bit generator state. The
// high 16 bits of the word keep what the xor-shifts left there. The
// arithmetic is exactly that of nrand48/erand48 on the low 48 bits.
inline uint64_t random_step(uint64_t *state) {
  uint64_t w = *state;
  w ^= w << 17;
  w ^= w << 20;
  uint64_t x = (w & low48) * lcg_multiplier + lcg_addend;
  x &= low48;
  *state = (w & ~low48) | x;
  return x;
}

uint64_t int_state = 0x9E3779B97F4A7C15ULL;  // fixed built-in seed
uint64_t double_state = 0;                   // seeded on first use
std::once_flag double_seeded;

constexpr int max_points = 100;

struct {
  int n = 0;              // number of points
  float x[max_points];    // strictly increasing
  float y[max_points];
  float d2[max_points];   // second derivative at each point
} spline;

}  // namespace

int rand_int_from(uint64_t *state) { return static_cast<int>(random_step(state) >> 17); }

int rand_int() { return rand_int_from(&int_state); }

double rand_double_from(uint64_t *state) {
  return static_cast<double>(random_step(state)) / static_cast<double>(1ULL << 48);
}

double rand_double() {
  std::call_once(double_seeded, [] { double_state = static_cast<uint64_t>(monotonic_seconds()); });
  return rand_double_from(&double_state);
}

void spline1(int npts, const float *x, const float *y) {
  if (npts > max_points) {
    zappcrash("spline1(), > 100 data points");
    return;
  }
  int n = npts < 0 ? 0 : npts;
  spline.n = 0;
  for (int i = 0; i < n; i++) {
    if (i > 0 && !(x[i] > x[i - 1])) {
      zappcrash("spline1(), x-value not increasing");
      return;
    }
    spline.x[i] = x[i];
    spline.y[i] = y[i];
    spline.d2[i] = 0;
  }
  spline.n = n;
  if (n < 3) return;  // a line (or less): both second derivatives stay 0

  const float *px = spline.x, *py = spline.y;
  float *d = spline.d2;
  float u[max_points];
  d[0] = u[0] = 0;
  for (int i = 1; i < n - 1; i++) {
    float sig = (px[i] - px[i - 1]) / (px[i + 1] - px[i - 1]);
    float p = sig * d[i - 1] + 2;
    d[i] = (sig - 1) / p;
    float slope_change = (py[i + 1] - py[i]) / (px[i + 1] - px[i]) - (py[i] - py[i - 1]) / (px[i] - px[i - 1]);
    u[i] = (slope_change * 6 / (px[i + 1] - px[i - 1]) - sig * u[i - 1]) / p;
  }
  d[n - 1] = 0;
  for (int k = n - 2; k >= 0; k--) d[k] = d[k] * d[k + 1] + u[k];
}

float spline_value(float x) {
  int n = spline.n;
  if (n < 1) return 0;
  if (n == 1) return spline.y[0];

  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int mid = (hi + lo) / 2;
    if (spline.x[mid] > x)
      hi = mid;
    else
      lo = mid;
  }
  float h = spline.x[hi] - spline.x[lo];
  float a = (spline.x[hi] - x) / h;
  float b = (x - spline.x[lo]) / h;
  return a * spline.y[lo] + b * spline.y[hi] +
         ((a * a * a - a) * spline.d2[lo] + (b * b * b - b) * spline.d2[hi]) * (h * h) / 6.0f;
}
