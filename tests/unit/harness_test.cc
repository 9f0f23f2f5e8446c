// The test kit judges itself: the fatal-exit checks that many tests lean on
// must refuse a call that returned, the other fatal exit, a wrong message
// and a child that only printed the words.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "harness.h"
#include "zapp/runtime.h"

namespace {

struct Ending {
  const char *what;
  void (*call)();
  bool zappcrash_7, zappcrash_8, zexit_stop;  // verdicts expected
};

const Ending endings[] = {
    {"zappcrash", [] { zappcrash("kit check %d", 7); }, true, false, false},
    {"zexit", [] { zexit("stop"); }, false, false, true},
    {"orderly zexit", [] { zexit_status(kExitOrderly, "stop"); }, false, false, false},
    {"the call returned", [] {}, false, false, false},
    {"words printed, then an orderly exit",
     [] {
       printf("*** zappcrash: kit check 7 \nzexit: stop\n");
       fflush(stdout);
       _exit(0);
     },
     false, false, false},
};

TEST(FatalExitChecks, TellHowTheChildEnded) {
  for (const Ending &e : endings) {
    ChildResult r = crash_in_child(e.call);
    EXPECT_EQ(static_cast<bool>(ended_through_zappcrash(r, "kit check 7")), e.zappcrash_7) << e.what << r.output;
    EXPECT_EQ(static_cast<bool>(ended_through_zappcrash(r, "kit check 8")), e.zappcrash_8) << e.what << r.output;
    EXPECT_EQ(static_cast<bool>(ended_through_zexit(r, "stop")), e.zexit_stop) << e.what << r.output;
  }
}

TEST(FatalExitChecks, FailureNamesTheReasonAndShowsTheOutput) {
  testing::AssertionResult verdict = ended_through_zappcrash(crash_in_child([] { printf("hello\n"); }), "boom");
  ASSERT_FALSE(verdict);
  std::string text = verdict.message();
  EXPECT_THAT(text, testing::HasSubstr("the call returned"));
  EXPECT_THAT(text, testing::HasSubstr("hello\n"));
}

}  // namespace
