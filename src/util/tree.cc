// Tree: a hierarchical store of named nodes, each holding one opaque data
// block, addressed by paths of names or of indexes. Storing creates the
// missing nodes of a path; fetching never does.

#include <cstdlib>
#include <cstring>
#include <new>

#include "zapp/containers.h"

namespace {

// Nodes made by index steps all get this name, so a path of names can also reach them through it.
// log_nodes prints it for a node with no name.
constexpr char index_node_name[] = "noname";  // name of nodes made by index steps

void *tree_alloc(size_t size) {
  // A zero size is raised to one byte, so a null result can only mean failure, which crashes.
  void *p = malloc(size ? size : 1);
  if (!p) zappcrash("Tree, no memory");
  return p;
}

char *copy_name(const char *name) {
  if (!name) return nullptr;
  size_t len = strlen(name);
  char *copy = static_cast<char *>(tree_alloc(len + 1));
  if (copy) memcpy(copy, name, len + 1);
  return copy;
}

Tree *new_node(const char *name) {
  Tree *node = new (std::nothrow) Tree(name);
  if (!node) zappcrash("Tree, no memory");
  return node;
}

}  // namespace

// wmi holds integrity_word until the destructor clears it; check compares against it.
Tree::Tree(const char *node_name)
    : wmi(integrity_word), name(copy_name(node_name)), dsize(0), data(nullptr), nsubs(0), subs(nullptr) {}

// Children are owned by their parent, so deleting a node deletes its whole subtree. Null slots
// left by index growth are skipped by delete.
Tree::~Tree() {
  check("not a Tree");
  for (int i = 0; i < nsubs; i++) delete subs[i];
  free(subs);
  free(data);
  free(name);
  subs = nullptr;
  data = name = nullptr;
  nsubs = dsize = 0;
  // volatile: a store into an object being destroyed is otherwise dropped
  // by the compiler, and a later use would pass the check
  *const_cast<volatile int32_t *>(&wmi) = 0;
}

void Tree::check(const char *message) const {
  if (wmi != integrity_word) zappcrash("%s", message);
}

// Grows by exactly one slot and copies every pointer each time.
void Tree::append(Tree *node) {
  Tree **grown = static_cast<Tree **>(tree_alloc((nsubs + 1L) * sizeof(Tree *)));
  if (!grown) return;
  if (nsubs) memcpy(grown, subs, nsubs * sizeof(Tree *));
  grown[nsubs] = node;
  free(subs);
  subs = grown;
  nsubs++;
}

// The first child with the name wins. Several children can share a name, for example nodes made by
// index steps. A null name at any step makes the lookup fail.
Tree *Tree::find(const char *const *names, int depth) {
  Tree *node = this;
  for (int step = 0; step < depth; step++) {
    const char *wanted = names[step];
    Tree *next = nullptr;
    for (int i = 0; wanted && i < node->nsubs && !next; i++) {
      Tree *sub = node->subs[i];
      if (sub && sub->name && strcmp(sub->name, wanted) == 0) next = sub;
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

Tree *Tree::find(const int *indexes, int depth) {
  Tree *node = this;
  for (int step = 0; step < depth; step++) {
    int i = indexes[step];
    if (i < 0 || i >= node->nsubs || !node->subs[i]) return nullptr;
    node = node->subs[i];
  }
  return node;
}

// Existing children are reused by name, and each missing one is appended at the end of the
// parent's list.
Tree *Tree::make(const char *const *names, int depth) {
  Tree *node = this;
  for (int step = 0; step < depth; step++) {
    Tree *next = node->find(names + step, 1);
    if (!next) {
      next = new_node(names[step]);
      if (!next) return nullptr;
      node->append(next);
    }
    node = next;
  }
  return node;
}

Tree *Tree::make(const int *indexes, int depth) {
  Tree *node = this;
  for (int step = 0; step < depth; step++) {
    int i = indexes[step];
    if (i < 0) return nullptr;
    // Growth fills the gap with null slots. Example: with nsubs 2 and index 5 there are 6 slots, 2
    // to 4 are null and slot 5 gets a new node.
    if (i >= node->nsubs) {
      Tree **grown = static_cast<Tree **>(tree_alloc((i + 1L) * sizeof(Tree *)));
      if (!grown) return nullptr;
      if (node->nsubs) memcpy(grown, node->subs, node->nsubs * sizeof(Tree *));
      memset(grown + node->nsubs, 0, (i + 1L - node->nsubs) * sizeof(Tree *));
      free(node->subs);
      node->subs = grown;
      node->nsubs = i + 1;
    }
    if (!node->subs[i]) node->subs[i] = new_node(index_node_name);
    if (!node->subs[i]) return nullptr;
    node = node->subs[i];
  }
  return node;
}

// The old block is always released first, so a size of 0 or less leaves the node with no data. The
// block is copied, and the caller keeps its own.
void Tree::set_data(const void *block, int size) {
  free(data);
  data = nullptr;
  dsize = 0;
  if (size <= 0) return;
  data = static_cast<char *>(tree_alloc(size));
  if (!data) return;
  memcpy(data, block, size);
  dsize = size;
}

// A depth of 0 stores on this node itself.
int Tree::store(const void *block, int size, const char *const *names, int depth) {
  check("not a Tree");
  Tree *node = make(names, depth);
  if (!node) return 0;
  node->set_data(block, size);
  return 1;
}

int Tree::store(const void *block, int size, const int *indexes, int depth) {
  check("not a Tree");
  Tree *node = make(indexes, depth);
  if (!node) return 0;
  node->set_data(block, size);
  return 1;
}

namespace {

// Copies at most maxsize bytes and returns the count.
int copy_out(const char *data, int dsize, void *buffer, int maxsize) {
  int n = dsize < maxsize ? dsize : maxsize;
  if (n <= 0) return 0;
  memcpy(buffer, data, n);
  return n;
}

}  // namespace

// Returns 0 both for a missing path and for a node without data.
int Tree::fetch(void *buffer, int maxsize, const char *const *names, int depth) {
  Tree *node = find(names, depth);
  return node ? copy_out(node->data, node->dsize, buffer, maxsize) : 0;
}

int Tree::fetch(void *buffer, int maxsize, const int *indexes, int depth) {
  Tree *node = find(indexes, depth);
  return node ? copy_out(node->data, node->dsize, buffer, maxsize) : 0;
}

// Each level is indented by two more spaces.
void Tree::log_nodes(int level) {
  zlog(1, "%*s level: %d  name: %s  subs: %d  mem: %d \n", 2 * level, "", level, name ? name : index_node_name,
       nsubs, dsize);
  for (int i = 0; i < nsubs; i++)
    if (subs[i]) subs[i]->log_nodes(level + 1);
}

// Entry k of nodes and bytes is increased by the nodes and data bytes found k levels below this
// node. Values are added to what the arrays hold, and the arrays need an entry for every level of
// the tree.
void Tree::count_levels(int *nodes, int *bytes) {
  nodes[0] += 1;
  bytes[0] += dsize;
  for (int i = 0; i < nsubs; i++)
    if (subs[i]) subs[i]->count_levels(nodes + 1, bytes + 1);
}
