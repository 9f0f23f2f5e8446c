// Checked memory: zero filling, zstrdup's spare room, and the memory guard
// driven through a fake meminfo file so low-memory paths need no real
// memory pressure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "zapp/runtime.h"
#include "runtime/memory_internal.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Points the guard at a meminfo file announcing `available_MB` (split
// between MemAvailable and SwapFree) and restarts the guard.
void write_meminfo(const TempDir &dir, double available_MB) {
  long kB = static_cast<long>(available_MB * 1024);
  write_file(dir / "meminfo", "MemTotal:  99999999 kB\nMemAvailable:  " + std::to_string(kB - 2048) +
                                  " kB\nSwapTotal: 1 kB\nSwapFree:  2048 kB\n");
}

void fake_meminfo(const TempDir &dir, double available_MB) {
  write_meminfo(dir, available_MB);
  zmem_test_set_meminfo_path((dir / "meminfo").c_str());
  zmem_test_reset_guard();
}

TEST(Zmem, AllocReturnsZeroedMemory) {
  auto *p = static_cast<unsigned char *>(zmem_alloc(5000));
  for (int i = 0; i < 5000; i++) ASSERT_EQ(p[i], 0) << i;
  zmem_free(p);
}

TEST(Zmem, ZstrdupLeavesExtraRoomZeroed) {
  char *copy = zstrdup("hello", 10);
  EXPECT_STREQ(copy, "hello");
  for (int i = 5; i < 16; i++) EXPECT_EQ(copy[i], 0) << i;
  strcat(copy, "0123456789");  // the promised room; ASan checks the bound
  EXPECT_STREQ(copy, "hello0123456789");
  zmem_free(copy);
}

TEST(Zmem, ZstrdupOfNullWritesCrashReport) {
  EXPECT_TRUE(ended_through_zappcrash(crash_in_child([] { zstrdup(nullptr); }), "zstrdup() null arg"));
}

TEST(Zmem, AvailableMemorySumsAvailableAndSwap) {
  TempDir dir;
  write_file(dir / "meminfo", "MemTotal: 1 kB\nMemAvailable: 2048 kB\nBuffers: 7 kB\nSwapFree: 1024 kB\n");
  zmem_test_set_meminfo_path((dir / "meminfo").c_str());
  EXPECT_DOUBLE_EQ(available_memory_MB(), 3.0);
  zmem_test_set_meminfo_path((dir / "missing").c_str());
  EXPECT_DOUBLE_EQ(available_memory_MB(), 0.0);
  zmem_test_set_meminfo_path(nullptr);
}

TEST(Zmem, GuardTestsOnlyRequestsAboveThousandBytes) {
  TempDir dir;
  StandIns standins;
  auto r = run_in_child([&] {
    fake_meminfo(dir, 1000);
    zmem_free(zmem_alloc(2000));  // guard on: plenty available
    write_meminfo(dir, 299);  // the guard has made its first-call decision
    zmem_free(zmem_alloc(1000));  // never tested
    printf("small passed\n");
    zmem_alloc(1001);             // tested: 299 MB is below the reserve
    printf("large passed\n");
  });
  EXPECT_THAT(r.output, HasSubstr("small passed"));
  EXPECT_THAT(r.output, Not(HasSubstr("large passed")));
  EXPECT_TRUE(ended_through_zexit(r, "OUT OF MEMORY"));
  EXPECT_THAT(standins.record(), HasSubstr("xmessage"));
}

TEST(Zmem, ThreeHundredMegabytesAllowSubMegabyteRequests) {
  TempDir dir;
  auto r = run_in_child([&] {
    fake_meminfo(dir, 300);
    zmem_free(zmem_alloc(1024 * 1024 - 1));
    printf("passed\n");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_THAT(r.output, HasSubstr("passed"));
}

TEST(Zmem, UnreadableMeminfoDisablesGuardAndFailsPlans) {
  TempDir dir;
  auto r = run_in_child([&] {
    zmem_test_set_meminfo_path((dir / "missing").c_str());
    zmem_test_reset_guard();
    zmem_free(zmem_alloc(10 << 20));
    printf("alloc passed, plan %d\n", zmem_plan_check(1));
  });
  EXPECT_THAT(r.output, HasSubstr("alloc passed, plan 0"));
}

TEST(Zmem, PlanCheckKeepsThreeHundredMegabyteReserve) {
  TempDir dir;
  struct Case {
    double available;
    int expected;
  } cases[] = {{401, 1}, {400, 0}, {1000, 1}};
  for (const auto &c : cases) {
    fake_meminfo(dir, c.available);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zmem_plan_check(100u << 20), c.expected) << c.available;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.expected ? "" : "planned memory allocation of 100 MB failed \n") << c.available;
  }
  zmem_test_set_meminfo_path(nullptr);
}

}  // namespace
