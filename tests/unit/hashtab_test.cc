// HashTab: slot layout, put/find/delete with probing and deleted-slot
// reuse, the probe limits, refusal of strings too long for a slot,
// iteration and the log, and a large random run against std::set.

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "zapp/containers.h"
#include "zapp/strings.h"

namespace {

// Strings with the same home slot in a table of `slots` slots.
std::vector<std::string> colliding(uint32_t slots, uint32_t home, int n) {
  std::vector<std::string> out;
  for (int i = 0; static_cast<int>(out.size()) < n; i++) {
    std::string s = "k" + std::to_string(i);
    if (string_hash(s.c_str(), slots) == home) out.push_back(s);
  }
  return out;
}

// What a function logs through zlog, captured in a child.
std::string logged(const std::function<void()> &body) {
  ChildResult r = run_in_child(body);
  EXPECT_TRUE(r.exited) << r.output;
  return r.output;
}

}  // namespace

TEST(HashTab, SlotsAreTheMaximumLengthPlusFour) {
  HashTab t(20, 100);
  EXPECT_EQ(t.slot_width(), 24);
  EXPECT_EQ(t.slot_count(), 100);
}

TEST(HashTab, PutFindDelete) {
  HashTab t(20, 100);
  int slot = t.Put("alpha");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(slot, static_cast<int>(string_hash("alpha", 100)));
  EXPECT_EQ(t.Put("alpha"), hashtab_present);
  EXPECT_EQ(t.Find("alpha"), slot);
  EXPECT_EQ(t.Find("beta"), hashtab_absent);
  EXPECT_EQ(t.Del("alpha"), slot);
  EXPECT_EQ(t.Find("alpha"), hashtab_absent);
  EXPECT_EQ(t.Del("alpha"), hashtab_absent);
}

TEST(HashTab, TooLongStringIsRefusedNotCut) {
  // a slot of 24 bytes holds 23 characters; a longer string cut to fit
  // could never be found and a second put would store it again
  HashTab t(20, 100);
  std::string longer(30, 'x'), fits(23, 'y');
  EXPECT_EQ(t.Put(longer.c_str()), hashtab_too_long);
  EXPECT_EQ(t.Put(longer.c_str()), hashtab_too_long);
  EXPECT_EQ(t.Find(longer.c_str()), hashtab_absent);
  EXPECT_EQ(t.Find(longer.substr(0, 23).c_str()), hashtab_absent) << "nothing was stored";
  int slot = t.Put(fits.c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(t.Find(fits.c_str()), slot);
}

TEST(HashTab, StringBeginningWithTheDeletedMarkIsRefused) {
  // 0xFF in a slot's first byte marks it deleted: stored, "\xff..." would
  // be lost to Find and Next, and every Put would take another slot
  HashTab t(10, 20);
  EXPECT_EQ(t.Put("\xff" "ab"), hashtab_unstorable);
  EXPECT_EQ(t.Put("\xff" "ab"), hashtab_unstorable);
  EXPECT_EQ(t.Find("\xff" "ab"), hashtab_absent);
  int first = 1;
  char out[16];
  EXPECT_EQ(t.Next(first, out), hashtab_end) << "nothing was stored";
  int slot = t.Put("a\xff");
  ASSERT_GE(slot, 0) << "0xFF after the first byte is stored as any byte";
  EXPECT_EQ(t.Find("a\xff"), slot);
}

TEST(HashTab, EmptyStringLeavesADeletedSlotDeleted) {
  // "" taking a deleted slot must not make it look empty: a string stored
  // behind it in the same probe chain would be lost and stored twice
  HashTab t(10, 50);
  auto keys = colliding(50, string_hash("", 50), 2);
  int a = t.Put(keys[0].c_str());
  int b = t.Put(keys[1].c_str());
  ASSERT_GE(a, 0);
  ASSERT_EQ(b, (a + 1) % 50);
  ASSERT_EQ(t.Del(keys[0].c_str()), a);
  EXPECT_EQ(t.Put(""), a);
  EXPECT_EQ(t.Find(keys[1].c_str()), b);
  EXPECT_EQ(t.Put(keys[1].c_str()), hashtab_present);
}

TEST(HashTab, DeletedSlotIsReusedWhenAnEmptySlotFollows) {
  HashTab t(10, 50);
  auto keys = colliding(50, 7, 3);
  int a = t.Put(keys[0].c_str());
  int b = t.Put(keys[1].c_str());
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(t.Del(keys[0].c_str()), 7);
  EXPECT_EQ(t.Find(keys[1].c_str()), 8) << "the chain passes the deleted slot";
  EXPECT_EQ(t.Put(keys[2].c_str()), 7);
  EXPECT_EQ(t.Put(keys[1].c_str()), hashtab_present) << "a put looks past the deleted slot for duplicates";
}

TEST(HashTab, FullTable) {
  HashTab t(8, 10);
  std::vector<std::string> stored;
  for (int i = 0; static_cast<int>(stored.size()) < 10; i++) {
    std::string s = "s" + std::to_string(i);
    ASSERT_GE(t.Put(s.c_str()), 0);
    stored.push_back(s);
  }
  EXPECT_EQ(t.Put("another"), hashtab_full);
  EXPECT_EQ(t.Find("another"), hashtab_absent);
  for (auto &s : stored) EXPECT_GE(t.Find(s.c_str()), 0);
}

TEST(HashTab, DeletedSlotsAloneDoNotMakeRoom) {
  // a put reuses a deleted slot only when it also meets an empty one
  HashTab t(8, 10);
  std::vector<std::string> stored;
  for (int i = 0; static_cast<int>(stored.size()) < 10; i++) {
    std::string s = "s" + std::to_string(i);
    t.Put(s.c_str());
    stored.push_back(s);
  }
  t.Del(stored[3].c_str());
  EXPECT_EQ(t.Put("another"), hashtab_full);
}

TEST(HashTab, PutLimitIsAHundredSlots) {
  HashTab t(10, 1000);
  auto keys = colliding(1000, 500, 101);
  for (int i = 0; i < 100; i++) EXPECT_EQ(t.Put(keys[i].c_str()), 500 + i);
  EXPECT_EQ(t.Put(keys[100].c_str()), hashtab_full);
}

TEST(HashTab, EmptyStringGetsASlotButIsNeverStored) {
  HashTab t(10, 20);
  EXPECT_GE(t.Put(""), 0);
  EXPECT_EQ(t.Find(""), hashtab_absent);
  int first = 1;
  char out[16];
  EXPECT_EQ(t.Next(first, out), hashtab_end);
}

TEST(HashTab, ZeroSlotsStoreNothing) {
  HashTab t(10, 0);
  EXPECT_EQ(t.Put("a"), hashtab_full);
  EXPECT_EQ(t.Find("a"), hashtab_absent);
}

TEST(HashTab, NextReturnsStringsInSlotOrderThenEnd) {
  HashTab t(10, 64);
  std::vector<std::pair<int, std::string>> expected;
  for (const char *s : {"one", "two", "three", "four", "five"}) expected.emplace_back(t.Put(s), s);
  t.Del("three");
  expected.erase(std::find_if(expected.begin(), expected.end(), [](auto &e) { return e.second == "three"; }));
  std::sort(expected.begin(), expected.end());

  int first = 1;
  char out[16];
  std::vector<std::string> got;
  while (t.Next(first, out) == 1) got.push_back(out);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], expected[i].second);
  EXPECT_EQ(t.Next(first, out), hashtab_end) << "stays at the end until restarted";
  first = 1;
  EXPECT_EQ(t.Next(first, out), 1);
  EXPECT_EQ(out, expected[0].second);
}

TEST(HashTab, LogListsUsedAndDeletedSlots) {
  std::string out = logged([] {
    HashTab t(10, 50);
    auto keys = colliding(50, 7, 2);
    t.Put(keys[0].c_str());
    t.Put(keys[1].c_str());
    t.Del(keys[0].c_str());
    if (t.Log() != 1) _exit(3);
  });
  auto keys = colliding(50, 7, 2);
  EXPECT_EQ(out, "7, deleted \n8, " + keys[1] + " \n");
}

TEST(HashTab, RandomOperationsAgreeWithStdSet) {
  std::mt19937 gen(99);
  HashTab t(12, 40000);
  std::set<std::string> model;
  for (int step = 0; step < 200000; step++) {
    std::string s = std::to_string(gen() % 20000);
    switch (gen() % 3) {
      case 0: {
        int r = t.Put(s.c_str());
        if (model.count(s)) EXPECT_EQ(r, hashtab_present);
        else {
          ASSERT_GE(r, 0);
          model.insert(s);
        }
        break;
      }
      case 1:
        EXPECT_EQ(t.Find(s.c_str()) >= 0, model.count(s) == 1) << s;
        break;
      default:
        EXPECT_EQ(t.Del(s.c_str()) >= 0, model.erase(s) == 1) << s;
    }
  }
  std::set<std::string> listed;
  int first = 1;
  char out[16];
  while (t.Next(first, out) == 1) listed.insert(out);
  EXPECT_EQ(listed, model);
}
