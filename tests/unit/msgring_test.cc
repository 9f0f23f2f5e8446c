// Message ring: order, the wait on a full ring, the length cut, freed
// rings, and one producer and one consumer thread passing many messages.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "harness.h"
#include "zapp/msgring.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

namespace {

std::string take(msgring *ring) {
  char *m = msgring_get(ring);
  if (!m) return "<none>";
  std::string s = m;
  zmem_free(m);
  return s;
}

TEST(Msgring, FreshRingHasNothing) {
  msgring ring;
  msgring_init(&ring, 4);
  EXPECT_EQ(msgring_get(&ring), nullptr);
  msgring_free(&ring);
}

// A capacity-3 ring is filled and drained four times, so the read and write positions wrap past
// the end of the table three times. Order must still be first in, first out.
TEST(Msgring, MessagesComeOutInOrderAndWrapAround) {
  msgring ring;
  msgring_init(&ring, 3);
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < 3; i++) msgring_put(&ring, "m%d.%d", round, i);
    for (int i = 0; i < 3; i++) EXPECT_EQ(take(&ring), "m" + std::to_string(round) + "." + std::to_string(i));
    EXPECT_EQ(take(&ring), "<none>");
  }
  msgring_free(&ring);
}

TEST(Msgring, PutOnAFullRingWaitsForAGet) {
  msgring ring;
  msgring_init(&ring, 3);
  for (int i = 1; i <= 3; i++) msgring_put(&ring, "%d", i);
  std::atomic<bool> fourth_stored{false};
  std::thread producer([&] {
    msgring_put(&ring, "4");
    fourth_stored = true;
  });
  // the producer cannot finish while the ring is full; bounded look
  for (int i = 0; i < 20 && !fourth_stored; i++) sleep_seconds(0.01);
  EXPECT_FALSE(fourth_stored);
  // This get frees a slot, which lets the waiting put store "4"; join then waits for that put to
  // return.
  EXPECT_EQ(take(&ring), "1");
  producer.join();
  EXPECT_TRUE(fourth_stored);
  EXPECT_EQ(take(&ring), "2");
  EXPECT_EQ(take(&ring), "3");
  EXPECT_EQ(take(&ring), "4");
  msgring_free(&ring);
}

// The message is cut to 198 characters, so index 197 ('A') is the last one kept and 'B' at index
// 198 is the first one dropped.
TEST(Msgring, LongMessageIsCutTo198Characters) {
  msgring ring;
  msgring_init(&ring, 2);
  std::string long_text(300, 'x');
  long_text[197] = 'A';
  long_text[198] = 'B';
  msgring_put(&ring, "%s", long_text.c_str());
  std::string got = take(&ring);
  EXPECT_EQ(got.size(), 198u);
  EXPECT_EQ(got.back(), 'A');
  msgring_free(&ring);
}

// A freed ring takes nothing and frees nothing: no use of the freed table,
// no second release (ASan reports either).
TEST(Msgring, FreedRingIsInert) {
  msgring ring;
  msgring_init(&ring, 2);
  msgring_put(&ring, "left behind");
  msgring_free(&ring);
  // After msgring_free the ring holds no messages, and a later put stores nothing that a get could
  // return.
  EXPECT_EQ(ring.count, 0);
  EXPECT_EQ(msgring_get(&ring), nullptr);
  msgring_put(&ring, "after free");
  EXPECT_EQ(msgring_get(&ring), nullptr);
  msgring_free(&ring);
  msgring never_set_up;
  EXPECT_EQ(msgring_get(&never_set_up), nullptr);
  msgring_free(&never_set_up);
}

// A count of 0 ends the process through the crash report, so the test runs it in a child process.
TEST(Msgring, BadCountIsAProgrammingError) {
  ChildResult r = crash_in_child([] {
    msgring ring;
    msgring_init(&ring, 0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "msgring_init() bad count: 0"));
}

// The 64-slot ring makes the producer wait whenever the consumer falls behind. The consumer polls
// and yields when the ring is empty. The 120-second deadline turns a stall into a failure instead
// of a hang. Each message must parse to the running counter, and the ring must be empty once all
// messages are taken.
TEST(Msgring, ProducerAndConsumerThreadsPassEveryMessageInOrder) {
  constexpr int kMessages = 100000;
  msgring ring;
  msgring_init(&ring, 64);
  std::thread producer([&] {
    for (int i = 0; i < kMessages; i++) msgring_put(&ring, "%d", i);
  });
  int expected = 0;
  bool in_order = true;
  double deadline = monotonic_seconds() + 120;
  while (expected < kMessages && monotonic_seconds() < deadline) {
    char *m = msgring_get(&ring);
    if (!m) {
      std::this_thread::yield();
      continue;
    }
    if (atoi(m) != expected) in_order = false;
    zmem_free(m);
    expected++;
  }
  producer.join();
  EXPECT_EQ(expected, kMessages);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(msgring_get(&ring), nullptr);
  msgring_free(&ring);
}

}  // namespace
