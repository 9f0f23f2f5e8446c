// Queue: ring order for pop1 and popN, the bounded wait of a push on a
// full queue, entries that stay intact while producers refill the ring,
// integrity failures of a destroyed queue (in a child), and 8 producers
// with 8 consumers moving 1,000,000 entries with none lost or duplicated.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/containers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string text_of(const xstring *x) { return x ? x->text() : "<null>"; }

}  // namespace

TEST(Queue, OldestAndNewestWithWrap) {
  Queue q(2);
  EXPECT_EQ(q.push(xstring("a"), 0), 1);
  EXPECT_EQ(q.push(xstring("b"), 0), 2);
  EXPECT_EQ(q.push(xstring("c"), 0), -1);
  EXPECT_EQ(text_of(q.pop1()), "a");
  EXPECT_EQ(q.push(xstring("c"), 0), 2);
  EXPECT_EQ(q.getCount(), 2);
  EXPECT_EQ(text_of(q.popN()), "c");
  EXPECT_EQ(text_of(q.pop1()), "b");
  EXPECT_EQ(text_of(q.pop1()), "<null>");
  EXPECT_EQ(text_of(q.popN()), "<null>");
  EXPECT_EQ(q.getCount(), 0);
}

TEST(Queue, LongAndEmptyEntries) {
  Queue q(3);
  std::string big(5000, 'x');
  q.push(big.c_str(), 0);
  q.push("", 0);
  q.push(static_cast<const char *>(nullptr), 0);
  EXPECT_EQ(text_of(q.pop1()), big);
  EXPECT_EQ(text_of(q.pop1()), "");
  EXPECT_EQ(text_of(q.pop1()), "");
}

TEST(Queue, PushOnAFullQueueWaitsInMillisecondSteps) {
  Queue q(1);
  q.push("only", 0);
  double start = now_seconds();
  EXPECT_EQ(q.push("more", 0.05), -1);
  // at least the 50 one-millisecond sleeps; no upper bound on a busy machine
  EXPECT_GE(now_seconds() - start, 0.05);
  EXPECT_EQ(q.getCount(), 1);
}

TEST(Queue, WaitingPushSucceedsOnceAConsumerTakesAnEntry) {
  Queue q(1);
  q.push("first", 0);
  std::thread consumer([&] {
    timespec t{0, 20 * 1000 * 1000};
    nanosleep(&t, nullptr);
    q.pop1();
  });
  EXPECT_EQ(q.push("second", 30), 1);  // bounded: the consumer frees the slot
  consumer.join();
  EXPECT_EQ(text_of(q.pop1()), "second");
}

TEST(Queue, PoppedEntryIsNotChangedByALaterPush) {
  // On a full ring the next push writes into the slot just popped; the
  // consumer's entry must stay as it was.
  Queue q(2);
  q.push("oldest entry", 0);
  q.push("next", 0);
  xstring *e = q.pop1();
  q.push("a much longer entry that needs a bigger buffer than the slot had", 0);
  q.push("x", 0);  // full: fails, must not touch anything either
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text(), "oldest entry");
  e->check_integrity();
}

struct DestroyedCall {
  const char *name;
  void (*call)(Queue &);
  const char *message;
};

class QueueDestroyed : public ::testing::TestWithParam<DestroyedCall> {};

TEST_P(QueueDestroyed, EndsTheProcessWithTheOperationsMessage) {
  ChildResult r = run_in_crash_child([&] {
    alignas(Queue) char storage[sizeof(Queue)];
    Queue *q = new (storage) Queue(4);
    q->~Queue();
    GetParam().call(*q);
    printf("returned\n");
    _exit(0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, GetParam().message));
  EXPECT_THAT(r.output, Not(HasSubstr("returned")));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, QueueDestroyed,
    ::testing::Values(DestroyedCall{"push", [](Queue &q) { q.push(xstring("a"), 0); }, "Queue::push wmi fail"},
                      DestroyedCall{"push_text", [](Queue &q) { q.push("a", 0); }, "Queue::push wmi fail"},
                      DestroyedCall{"pop1", [](Queue &q) { q.pop1(); }, "Queue::pop1 wmi fail"},
                      DestroyedCall{"popN", [](Queue &q) { q.popN(); }, "Queue::popN wmi fail"},
                      DestroyedCall{"getCount", [](Queue &q) { q.getCount(); }, "Queue getCount wmi fail"},
                      DestroyedCall{"destroy", [](Queue &q) { q.~Queue(); }, "~Queue wmi fail"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QueueContention, EightProducersEightConsumersMoveAMillionEntries) {
  constexpr int producers = 8, consumers = 8, per_producer = 125000;
  constexpr int total = producers * per_producer;
  Queue q(1000);
  std::vector<std::atomic<uint8_t>> seen(total);
  std::atomic<int> taken{0}, duplicates{0}, malformed{0};

  std::vector<std::thread> threads;
  for (int p = 0; p < producers; p++)
    threads.emplace_back([&, p] {
      char text[32];
      for (int i = 0; i < per_producer; i++) {
        snprintf(text, sizeof text, "entry %d", p * per_producer + i);
        while (q.push(text, 1) < 0) {
        }
      }
    });
  for (int c = 0; c < consumers; c++)
    threads.emplace_back([&, c] {
      while (taken.load() < total) {
        xstring *e = c % 2 ? q.pop1() : q.popN();
        if (!e) {
          std::this_thread::yield();
          continue;
        }
        int n = -1;
        if (sscanf(e->text(), "entry %d", &n) != 1 || n < 0 || n >= total) {
          malformed++;
        } else if (seen[n].fetch_add(1) != 0) {
          duplicates++;
        }
        taken++;
      }
    });
  for (auto &t : threads) t.join();

  EXPECT_EQ(malformed.load(), 0);
  EXPECT_EQ(duplicates.load(), 0);
  int missing = 0;
  for (auto &s : seen) missing += s.load() == 0;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(q.getCount(), 0);
}
