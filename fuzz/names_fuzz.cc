// Fuzz target of the name readers of start-up and the image integration:
// the name/release cut, the font name reader, and the image's file name,
// base and usr folder. The input is split at its first byte 0x01 into the
// two texts some readers take.

#include <limits.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/appimage_internal.h"
#include "runtime/process_internal.h"
#include "zapp/process.h"
#include "fuzz_support.h"

namespace {

// The cut keeps a prefix that ends before a '-' (or is the whole text),
// at the first or the second '-'.
void name_release(const std::string &text) {
  std::string cut = text;
  cut_name_release(cut.data());
  std::string kept = cut.c_str();
  check(text.rfind(kept, 0) == 0);
  if (kept.size() < text.size()) check(text[kept.size()] == '-');
  else check(kept == text);
  size_t first = text.find('-');
  if (first == std::string::npos) check(kept == text);
  else check(kept == text || kept.size() == first || kept.size() == text.find('-', first + 1));
}

void font_name(const std::string &text) {
  char family[48];
  int size = -1;
  bool ok = parse_font_name(text.c_str(), family, size);
  check(strlen(family) <= 47);
  if (ok) {
    check(size >= 5 && size <= 30);
    check(family[0] != 0 && text.find(family) != std::string::npos);
  }
}

void image_names(const std::string &started) {
  std::string file = "x", base = "y";
  bool ok = image_file_and_base(started, file, base);
  size_t slash = started.rfind('/');
  if (slash == std::string::npos) {
    check(!ok);
    return;
  }
  check(file == started.substr(slash + 1));
  check(base.size() <= NAME_MAX && file.rfind(base, 0) == 0);
  check(ok == (base != file));
  if (ok) check(base.size() < file.size() && base.size() <= NAME_MAX && (file[base.size()] == '-' || base.size() == NAME_MAX));

  std::string usr = "z";
  bool found = image_usr_folder(started, usr);
  check(found == (started.find("/usr/") != std::string::npos));
  if (found) check(usr.size() >= 4 && usr.compare(usr.size() - 4, 4, "/usr") == 0 && started.rfind(usr + "/", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string text = bytes.substr(0, strlen(bytes.c_str()));
  name_release(text);
  font_name(text);
  image_names(text);
  return 0;
}
