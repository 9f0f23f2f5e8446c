// Random generators (checked against the system's nrand48/erand48 after the
// xor-shift mixing) and the natural cubic spline.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "zapp/random.h"
#include "zapp/threads.h"

namespace {

// The reference step: xor-shifts by 17 and 20, then the system's own 48-bit
// generator on the low 48 bits.
struct Reference {
  // The 64-bit state, in the same form that rand_int_from and rand_double_from update; it is
  // compared with theirs after every draw.
  uint64_t word;
  // The three 16-bit parts of the 48-bit state used by nrand48 and erand48, lowest part first.
  unsigned short xsubi[3];

  void mix() {
    word ^= word << 17;
    word ^= word << 20;
    // Only the low 48 bits go to the system generator; the top 16 bits stay in `word` for store.
    for (int i = 0; i < 3; i++) xsubi[i] = static_cast<unsigned short>(word >> (16 * i));
  }
  void store() {
    uint64_t low = xsubi[0] | uint64_t{xsubi[1]} << 16 | uint64_t{xsubi[2]} << 32;
    // The generator's advanced 48 bits replace the low part, and the top 16 bits left by mix are
    // kept; the 0xFFFF000000000000 seed checks that those bits survive.
    word = (word & 0xFFFF000000000000ULL) | low;
  }
  // mix, then draw, then store: the tested function has to advance its state in the same order, or
  // the check on `state` fails.
  long next_int() {
    mix();
    long r = nrand48(xsubi);
    store();
    return r;
  }
  double next_double() {
    mix();
    double r = erand48(xsubi);
    store();
    return r;
  }
};

class RandomFrom : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomFrom, IntegersFollowTheSystemGenerator) {
  uint64_t state = GetParam();
  // xsubi starts at zero, but mix overwrites it before any draw.
  Reference ref{GetParam(), {}};
  for (int i = 0; i < 1000; i++) {
    int got = rand_int_from(&state);
    ASSERT_EQ(got, ref.next_int()) << "draw " << i;
    // nrand48 returns values in [0, 2^31), so a negative value would mean a wrong conversion.
    ASSERT_GE(got, 0);
    ASSERT_EQ(state, ref.word) << "draw " << i;
  }
}

TEST_P(RandomFrom, DoublesFollowTheSystemGenerator) {
  uint64_t state = GetParam();
  Reference ref{GetParam(), {}};
  for (int i = 0; i < 1000; i++) {
    double got = rand_double_from(&state);
    ASSERT_EQ(got, ref.next_double()) << "draw " << i;
    ASSERT_GE(got, 0.0);
    ASSERT_LT(got, 1.0);
    ASSERT_EQ(state, ref.word) << "draw " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomFrom,
                         ::testing::Values(0ULL, 1ULL, 0xFFFFFFFFFFFFFFFFULL, 0x0123456789ABCDEFULL,
                                           0xFFFF000000000000ULL));

TEST(RandomFrom, ZeroWordGivesTheAddendFirst) {
  uint64_t state = 0;
  // A zero word stays zero through the shifts, so one drand48-family step gives 0 * a + 11 = 11;
  // nrand48 returns the top 31 of the 48 bits, which is 11 >> 17 = 0.
  EXPECT_EQ(rand_int_from(&state), 0);  // 11 >> 17
  EXPECT_EQ(state, 11u);
  state = 0;
  // erand48 scales the same 48-bit value 11 by 2^48.
  EXPECT_EQ(rand_double_from(&state), 11.0 / 281474976710656.0);
}

TEST(RandomFrom, IntegersSpreadOverTheirRange) {
  uint64_t state = 42;
  int high = 0, low = 0;
  for (int i = 0; i < 10000; i++) {
    int v = rand_int_from(&state);
    if (v >= (1 << 30)) high++;
    if (v < (1 << 20)) low++;
  }
  // The bounds are loose: 10000 draws over [0, 2^31) give about 5000 above 2^30 and about 5 below
  // 2^20.
  EXPECT_GT(high, 4000);  // about half above 2^30
  EXPECT_LT(low, 100);    // about 1 in 2048 below 2^20
}

// The process-wide integer word starts from a fixed seed: two fresh
// processes draw the same numbers.
TEST(RandInt, SameSequenceInEveryProcess) {
  auto draw = [] {
    // Each call forks a new process, so the process-wide word starts from its fixed seed both
    // times.
    return run_in_child([] {
      for (int i = 0; i < 5; i++) printf("%d ", rand_int());
    });
  };
  ChildResult a = draw(), b = draw();
  EXPECT_EQ(a.output, b.output);
  // Stops two empty outputs from passing as equal.
  EXPECT_FALSE(a.output.empty());
}

// The double word is seeded from the whole seconds of the monotonic clock
// on first use; the seed is bracketed by reading the clock around it.
TEST(RandDouble, SeededFromWholeSecondsOfTheMonotonicClock) {
  // In a fresh child, this rand_double really is the first use of the double word.
  auto r = run_in_child([] {
    uint64_t before = static_cast<uint64_t>(monotonic_seconds());
    double first = rand_double();
    uint64_t after = static_cast<uint64_t>(monotonic_seconds());
    double second = rand_double();
    bool match = false;
    // Any whole second from before to after could have been the seed, so each one is tried, and it
    // must reproduce both draws.
    for (uint64_t seed = before; seed <= after; seed++) {
      uint64_t w = seed;
      if (rand_double_from(&w) == first && rand_double_from(&w) == second) match = true;
    }
    printf("%s", match ? "match" : "no match");
  });
  EXPECT_EQ(r.output, "match");
}

// ---- Spline ----

struct SplineCase {
  const char *name;
  std::vector<float> x, y;
  std::vector<std::pair<float, float>> samples;  // x, expected value
};

class Spline : public ::testing::TestWithParam<SplineCase> {};

TEST_P(Spline, ValuesMatch) {
  const auto &c = GetParam();
  // spline1 stores the fitted curve, and spline_value reads it afterwards, so spline1 has to be
  // called first.
  spline1(static_cast<int>(c.x.size()), c.x.data(), c.y.data());
  for (auto [x, expected] : c.samples) EXPECT_NEAR(spline_value(x), expected, 1e-5) << "at " << x;
}

// For three_points on [0,1] at t = 0.5 with M1 = -3, the line gives 0.5 and the cubic term gives
// (0.125 - 0.5) * -3 / 6 = 0.1875, for 0.6875; at x = -1 the term t^3 - t is 0, so only the line's
// -1 is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Spline,
    ::testing::Values(
        SplineCase{"two_points_are_a_line", {1, 3}, {2, 6}, {{1, 2}, {2, 4}, {2.5f, 5}, {3, 6}, {0, 0}, {5, 10}}},
        // second derivatives 0, -3, 0
        SplineCase{"three_points", {0, 1, 2}, {0, 1, 0}, {{0.5f, 0.6875f}, {1.5f, 0.6875f}, {1, 1}}},
        // outside the points the end intervals' cubics go on (no clamping)
        SplineCase{"three_points_extrapolate", {0, 1, 2}, {0, 1, 0}, {{-1, -1}, {3, -1}}},
        SplineCase{"collinear_points_stay_a_line",
                   {0, 0.5f, 2, 2.25f, 7},
                   {1, 2, 5, 5.5f, 15},
                   {{0.25f, 1.5f}, {1, 3}, {2.1f, 5.2f}, {6, 13}, {8, 17}}},
        SplineCase{"one_point_is_constant", {3}, {7}, {{-10, 7}, {3, 7}, {99, 7}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Spline, HundredPointsPassExactlyThroughEveryPoint) {
  std::vector<float> x(100), y(100);
  uint64_t state = 7;
  float at = 0;
  for (int i = 0; i < 100; i++) {
    // Each gap is at least 0.01, so the x values strictly increase, which spline1 requires.
    at += 0.01f + static_cast<float>(rand_double_from(&state));
    x[i] = at;
    y[i] = static_cast<float>(rand_double_from(&state) * 100 - 50);
  }
  spline1(100, x.data(), y.data());
  // Exact equality: at a knot the spline has to give back the stored y itself.
  for (int i = 0; i < 100; i++) EXPECT_EQ(spline_value(x[i]), y[i]) << i;
}

TEST(Spline, NoPointsGiveZero) {
  spline1(0, nullptr, nullptr);
  EXPECT_EQ(spline_value(1), 0.0f);
}

struct SplineMisuse {
  const char *name;
  std::vector<float> x;
  const char *message;
};

class SplineEndsProcess : public ::testing::TestWithParam<SplineMisuse> {};

TEST_P(SplineEndsProcess, WithACrashReport) {
  const auto &c = GetParam();
  // spline1 ends the process on bad input, so it runs in a child, and the child's end is checked
  // for the crash report's message.
  auto r = crash_in_child([&] {
    std::vector<float> y(c.x.size(), 1);
    spline1(static_cast<int>(c.x.size()), c.x.data(), y.data());
  });
  EXPECT_TRUE(ended_through_zappcrash(r, c.message));
}

// Gives the values 0 through n-1, strictly increasing, so 101 points fail only the count check.
std::vector<float> increasing(int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; i++) x[i] = static_cast<float>(i);
  return x;
}

INSTANTIATE_TEST_SUITE_P(
    Misuse, SplineEndsProcess,
    ::testing::Values(SplineMisuse{"hundred_and_one_points", increasing(101), "spline1(), > 100 data points"},
                      SplineMisuse{"equal_x", {0, 1, 1, 2}, "spline1(), x-value not increasing"},
                      SplineMisuse{"decreasing_x", {0, 2, 1}, "spline1(), x-value not increasing"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
