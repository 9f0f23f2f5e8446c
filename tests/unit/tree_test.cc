// Tree: storing and fetching by name and index paths, data replacement and
// truncated fetches, index growth with null entries, level counts, the node
// log, and the integrity failure of a destroyed node (in a child).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <new>
#include <string>

#include "harness.h"
#include "zapp/containers.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Storing at a/b creates the dataless node a on the way, while fetching a missing path returns 0
// and adds nothing; count_levels fills per-depth counts, so nodes[1] is a and nodes[2] is b.
TEST(Tree, NamePathsCreateNodesOnStoreOnly) {
  Tree root;
  const char *ab[] = {"a", "b"}, *a[] = {"a"}, *abc[] = {"a", "b", "c"}, *x[] = {"x"};
  char buffer[16] = {};
  EXPECT_EQ(root.store("hello", 5, ab, 2), 1);
  EXPECT_EQ(root.fetch(buffer, sizeof buffer, a, 1), 0) << "node a has no data";
  EXPECT_EQ(root.fetch(buffer, sizeof buffer, ab, 2), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(root.fetch(buffer, sizeof buffer, abc, 3), 0);
  EXPECT_EQ(root.fetch(buffer, sizeof buffer, x, 1), 0);
  int nodes[4] = {}, bytes[4] = {};
  root.count_levels(nodes, bytes);
  EXPECT_EQ(nodes[1], 1) << "fetching created nothing";
  EXPECT_EQ(nodes[2], 1);
  EXPECT_EQ(nodes[3], 0);
}

// Nodes under the same parent are told apart by name, so each fetch returns the length stored at
// its own path: 1, 2 and 3.
TEST(Tree, SiblingsKeepTheirOwnData) {
  Tree root("root");
  const char *p1[] = {"photos", "2023"}, *p2[] = {"photos", "2024"}, *p3[] = {"music"};
  root.store("A", 1, p1, 2);
  root.store("BB", 2, p2, 2);
  root.store("CCC", 3, p3, 1);
  char buffer[8];
  EXPECT_EQ(root.fetch(buffer, 8, p1, 2), 1);
  EXPECT_EQ(buffer[0], 'A');
  EXPECT_EQ(root.fetch(buffer, 8, p2, 2), 2);
  EXPECT_EQ(root.fetch(buffer, 8, p3, 1), 3);
}

// Fetch copies at most the buffer size and returns the bytes copied; a second store replaces the
// block, and storing null with length 0 leaves nothing to fetch.
TEST(Tree, ReplacedBlockAndShortFetch) {
  Tree root;
  const char *k[] = {"k"};
  char buffer[16];
  root.store("0123456789", 10, k, 1);
  EXPECT_EQ(root.fetch(buffer, 4, k, 1), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  root.store("xyz", 3, k, 1);
  EXPECT_EQ(root.fetch(buffer, 16, k, 1), 3);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  root.store(nullptr, 0, k, 1);
  EXPECT_EQ(root.fetch(buffer, 16, k, 1), 0);
}

// Storing at index 3 grows the child list to four entries, leaving 0 to 2 null, so index 1 fetches
// 0; a name lookup of noname finds node 3, and a negative index is refused with 0.
TEST(Tree, IndexPathsGrowWithNullEntries) {
  Tree root;
  int three[] = {3}, one[] = {1}, deep[] = {3, 0};
  char buffer[8];
  EXPECT_EQ(root.store("abc", 3, three, 1), 1);
  EXPECT_EQ(root.fetch(buffer, 8, three, 1), 3);
  EXPECT_EQ(root.fetch(buffer, 8, one, 1), 0);
  const char *noname[] = {"noname"};
  EXPECT_EQ(root.fetch(buffer, 8, noname, 1), 3) << "index nodes are named noname";
  EXPECT_EQ(root.store("d", 1, deep, 2), 1);
  EXPECT_EQ(root.fetch(buffer, 8, deep, 2), 1);
  int negative[] = {-1};
  EXPECT_EQ(root.store("n", 1, negative, 1), 0);
  EXPECT_EQ(root.fetch(buffer, 8, negative, 1), 0);
}

// Level 0 is the dataless root; bytes[1] sums the two stored blocks, 5 + 7 = 12.
TEST(Tree, CountLevels) {
  Tree root;
  const char *a[] = {"a"}, *b[] = {"b"};
  root.store("12345", 5, a, 1);
  root.store("1234567", 7, b, 1);
  int nodes[3] = {}, bytes[3] = {};
  root.count_levels(nodes, bytes);
  EXPECT_EQ(nodes[0], 1);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(nodes[1], 2);
  EXPECT_EQ(bytes[1], 12);
  EXPECT_EQ(nodes[2], 0);
}

// Each level indents two more spaces; the root reports subs 3 because index 2 needs three entries,
// one holding a and one left null, and the null entry is not logged.
TEST(Tree, LogNodes) {
  ChildResult r = run_in_child([] {
    Tree root;
    const char *ab[] = {"a", "b"};
    int two[] = {2};
    root.store("xy", 2, ab, 2);
    root.store("z", 1, two, 1);
    root.log_nodes();
  });
  EXPECT_EQ(r.output,
            " level: 0  name: noname  subs: 3  mem: 0 \n"
            "   level: 1  name: a  subs: 1  mem: 0 \n"
            "     level: 2  name: b  subs: 0  mem: 2 \n"
            "   level: 1  name: noname  subs: 0  mem: 1 \n");
}

// The Tree is built in raw storage and destroyed by hand, so store is called on a dead object; the
// test expects it to be caught as not a Tree before the store finishes, so "stored" must never
// print.
TEST(Tree, DestroyedNodeEndsTheProcess) {
  ChildResult r = run_in_crash_child([] {
    alignas(Tree) char storage[sizeof(Tree)];
    Tree *t = new (storage) Tree("x");
    t->~Tree();
    const char *a[] = {"a"};
    t->store("q", 1, a, 1);
    printf("stored\n");
    _exit(0);
  });
  EXPECT_TRUE(ended_through_zappcrash(r, "not a Tree"));
  EXPECT_THAT(r.output, Not(HasSubstr("stored")));
}
