// command_popup's reader thread and its hand-over to the main thread, apart
// from any window: every line arrives once, whole and in order, the reader
// waits instead of piling up text the main thread has not taken, and a
// feed dropped early neither hangs nor kills the command. Listed for the
// ThreadSanitizer run, which sees the hand-over here without a text view.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "dialogs/popup_text_internal.h"
#include "harness.h"

namespace {

using namespace std::chrono_literals;

std::string numbers(int count) {
  std::string text;
  for (int i = 1; i <= count; i++) text += std::to_string(i) + "\n";
  return text;
}

// Takes until the end, checking each batch; returns all that came.
std::string take_all(command_feed &feed, size_t most_per_batch = std::string::npos) {
  std::string all, batch;
  for (bool done = false; !done;) {
    done = feed.take(batch, 10ms);
    if (!batch.empty()) {
      EXPECT_EQ(batch.back(), '\n') << "a batch of whole lines";
    }
    EXPECT_LE(batch.size(), most_per_batch);
    all += batch;
  }
  return all;
}

TEST(CommandFeed, EveryLineArrivesOnceInOrder) {
  struct Case {
    const char *why, *command;
    std::string expected;
  } cases[] = {
      {"no output", "true", ""},
      {"one line without its end", "printf 'last'", "last\n"},
      {"trailing control characters dropped, blanks kept", "printf 'a  \\r\\nb\\n'", "a  \nb\n"},
      {"a long run of lines", "seq 1 200000", numbers(200000)},
      {"silence between lines", "echo one; sleep 0.3; echo two", "one\ntwo\n"},
  };
  for (const Case &k : cases) {
    FILE *pipe = popen(k.command, "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    {
      command_feed feed(pipe);
      got = take_all(feed);
    }
    EXPECT_EQ(pclose(pipe), 0) << k.why;
    EXPECT_EQ(got, k.expected) << k.why;
  }
}

TEST(CommandFeed, LongLinesComeInPiecesOfTheirOwn) {
  FILE *pipe = popen("head -c 2500 /dev/zero | tr '\\0' x; echo; echo next", "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  {
    command_feed feed(pipe);
    got = take_all(feed);
  }
  pclose(pipe);
  // read 999 bytes at a time, each read shown in pieces of at most
  // write_capacity - 2 bytes with a line end of their own: nothing is lost
  std::string piece(write_capacity - 2, 'x'), rest(999 - piece.size(), 'x');
  EXPECT_EQ(got, piece + "\n" + rest + "\n" + piece + "\n" + rest + "\n" + std::string(2500 - 2 * 999, 'x') + "\nnext\n");
}

TEST(CommandFeed, ReaderWaitsWhileTheTextIsNotTaken) {
  // about 6.9 MB of output against a limit of 64 KB: nothing is taken for
  // a while, then every batch holds at most the limit and one more line
  constexpr size_t limit = 64 << 10;
  FILE *pipe = popen("seq 1 1000000", "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  {
    command_feed feed(pipe, limit);
    std::this_thread::sleep_for(300ms);
    got = take_all(feed, limit + 8);
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(got, numbers(1000000));
}

TEST(CommandFeed, DroppedFeedLetsTheCommandFinish) {
  // the reader is held at its limit when the feed goes away: it must drop
  // the rest, read to the end (the command ends normally, not through a
  // broken pipe) and return, within the child's time limit
  ChildResult r = run_in_child(
      [] {
        FILE *pipe = popen("seq 1 2000000; echo finished >&2", "r");
        if (!pipe) _exit(3);
        {
          command_feed feed(pipe, 4096);
          std::string batch;
          feed.take(batch, 100ms);
          std::this_thread::sleep_for(100ms);
        }
        int status = pclose(pipe);
        _exit(status == 0 ? 0 : 4);
      },
      60);
  EXPECT_FALSE(r.timed_out) << "the dropped feed hung";
  EXPECT_TRUE(r.exited && r.status == 0) << r.output;
  EXPECT_NE(r.output.find("finished"), std::string::npos) << r.output;
}

}  // namespace
