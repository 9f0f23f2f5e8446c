// Fuzz target of the containers: a byte script drives an xstring, a
// HashTab and a Queue side by side with plain models (std::string,
// std::set, std::deque) and compares them after every step. Arguments stay
// valid, so the fatal paths (which end the process group) are not taken.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "zapp/containers.h"
#include "fuzz_support.h"

namespace {

// A cursor over the fuzz input. byte() gives 0 past the end, so reads never fail, and done() ends
// each step loop.
struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  bool done() const { return at >= size; }
  int byte() { return at < size ? data[at++] : 0; }
  std::string text() {  // length byte (0..31), then that many bytes, cut at a NUL
    size_t n = static_cast<size_t>(byte() % 32);
    // Clamped to the bytes left: with 3 bytes left and a length byte of 20, n is 3.
    if (n > size - at) n = size - at;
    std::string s(reinterpret_cast<const char *>(data + at), n);
    at += n;
    // Cut at the first NUL, because the containers take C strings.
    return s.substr(0, strlen(s.c_str()));
  }
};

// cc characters of s (0: all), blanks filling a short s.
std::string piece(const std::string &s, int cc) {
  // For example, piece("abc", 5) gives "abc  " and piece("abcdef", 2) gives "ab".
  if (cc == 0) return s;
  std::string p = s.substr(0, cc);
  p.resize(cc, ' ');
  return p;
}

// Checks the xstring's own consistency, its length and text against the model, and room for the
// terminating NUL.
void same(const xstring &x, const std::string &m) {
  x.check_integrity();
  check(x.length() == static_cast<int>(m.size()) && m == x.text());
  check(x.buffer_size() >= x.length() + 1);
}

void strings(Reader &in) {
  xstring x, y("start");
  std::string mx, my = "start";
  for (int step = 0; step < 100 && !in.done(); step++) {
    // Each step applies the same operation, chosen by this byte, to an xstring and its std::string
    // model.
    const int op = in.byte() % 7;
    switch (op) {
      case 0: {
        std::string s = in.text();
        x = s.c_str();
        mx = s;
        break;
      }
      case 1:
      case 2: {
        // pos runs from -8 to 71; the model treats a negative pos as 0.
        int pos = in.byte() % 80 - 8;  // some negative
        std::string s = in.text();
        int cc = in.byte() % 24;
        std::string p = piece(s, cc);
        size_t at = pos < 0 ? 0 : static_cast<size_t>(pos);
        // A position past the end is expected to pad with blanks: mx "ab" with pos 5 becomes "ab
        // " before the piece goes in.
        if (mx.size() < at) mx.resize(at, ' ');
        if (op == 1) {
          x.insert_text(pos, s.c_str(), cc);
          mx.insert(at, p);
        } else {
          x.write_at(pos, s.c_str(), cc);
          // Overwrites and may grow past the end: "abcdef" with at 4 and p "XYZ" replaces 2
          // characters and gives "abcdXYZ".
          mx.replace(at, std::min(p.size(), mx.size() - at), p);
        }
        break;
      }
      case 3: {
        // joins double the text: kept below a few kB so a run stays short
        if (mx.size() + my.size() > 4096) break;
        int order = in.byte() % 3;
        if (order == 0) {
          x = x + y;
          mx = mx + my;
        } else if (order == 1) {
          std::string s = in.text();
          // Uses the const char * + xstring operator, putting the text in front.
          x = s.c_str() + x;
          mx = s + mx;
        } else {
          std::string s = in.text();
          y = y + s.c_str();
          my = my + s;
        }
        break;
      }
      case 4:
        x.swap(y);
        std::swap(mx, my);
        break;
      case 5: {
        std::string s = in.text();
        // cc runs from 0 to s.size(). Unlike piece, the model here expects cc 0 to give an empty
        // string.
        int cc = s.empty() ? 0 : in.byte() % (s.size() + 1);
        x.assign(s.c_str(), cc);
        mx = s.substr(0, cc);
        break;
      }
      // Tests copy construction, then copy assignment into y.
      default: {
        xstring copy(x);
        same(copy, mx);
        y = copy;
        my = mx;
      }
    }
    same(x, mx);
    same(y, my);
  }
}

void hash_table(Reader &in) {
  // Key width from 1 to 16 and capacity from 1 to 64 slots.
  int cc = in.byte() % 16 + 1, cap = in.byte() % 64 + 1;
  HashTab table(cc, cap);
  std::set<std::string> model;
  std::vector<std::string> seen;
  for (int step = 0; step < 200 && !in.done(); step++) {
    int op = in.byte() % 4;
    std::string s;
    if (op != 3) {
      // often a string seen before, so that finds and deletes hit
      int pick = in.byte();
      // An odd pick with a non-empty history reuses an earlier string; seen keeps duplicates.
      s = (pick & 1) && !seen.empty() ? seen[(pick >> 1) % seen.size()] : in.text();
      seen.push_back(s);
    }
    // Read before the operation, so it is the state the table should have had.
    bool stored = model.count(s) != 0;
    if (op == 0) {
      int r = table.Put(s.c_str());
      // The branches follow the result the table should give first: too long beats an unstorable
      // first byte, which beats presence. A key of cc + 4 bytes is too long.
      if (static_cast<int>(s.size()) > cc + 3) {
        check(r == hashtab_too_long);
      } else if (static_cast<unsigned char>(s[0]) == 0xFF) {
        check(r == hashtab_unstorable);
      } else if (stored) {
        check(r == hashtab_present);
      } else if (s.empty()) {
        check((r >= 0 && r < cap) || r == hashtab_full);
      } else {
        check((r >= 0 && r < cap) || r == hashtab_full);
        if (r >= 0) model.insert(s);
      }
    } else if (op == 1) {
      int r = table.Find(s.c_str());
      check(stored ? (r >= 0 && r < cap) : r == hashtab_absent);
    } else if (op == 2) {
      int r = table.Del(s.c_str());
      check(stored ? (r >= 0 && r < cap) : r == hashtab_absent);
      // The erase does nothing when the key is absent.
      model.erase(s);
    } else {
      std::vector<char> out(table.slot_width());
      std::set<std::string> listed;
      int first = 1;
      while (table.Next(first, out.data()) == 1) check(listed.insert(out.data()).second);
      check(listed == model);
    }
  }
}

void queue(Reader &in) {
  // Capacity from 1 to 8 entries.
  int capacity = in.byte() % 8 + 1;
  Queue q(capacity);
  std::deque<std::string> model;
  for (int step = 0; step < 100 && !in.done(); step++) {
    switch (in.byte() % 3) {
      case 0: {
        std::string s = in.text();
        // Alternates between the const char * and xstring overloads of push. Both should return
        // the new count, or -1 when full.
        int r = in.byte() & 1 ? q.push(s.c_str(), 0) : q.push(xstring(s.c_str()), 0);
        if (static_cast<int>(model.size()) < capacity) {
          model.push_back(s);
          check(r == static_cast<int>(model.size()));
        } else {
          check(r == -1);
        }
        break;
      }
      case 1: {
        // pop1 takes from the front; popN in the default case takes from the back.
        xstring *e = q.pop1();
        if (model.empty()) {
          check(e == nullptr);
        } else {
          check(e != nullptr && model.front() == e->text());
          model.pop_front();
        }
        break;
      }
      default: {
        xstring *e = q.popN();
        if (model.empty()) {
          check(e == nullptr);
        } else {
          check(e != nullptr && model.back() == e->text());
          model.pop_back();
        }
      }
    }
    // The count must match the model after every step, whether or not the step failed.
    check(q.getCount() == static_cast<int>(model.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in{data, size};
  // The first byte chooses which container the rest of the input drives.
  switch (in.byte() % 3) {
    case 0:
      strings(in);
      break;
    case 1:
      hash_table(in);
      break;
    default:
      queue(in);
  }
  return 0;
}
