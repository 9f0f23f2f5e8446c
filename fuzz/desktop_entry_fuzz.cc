// Fuzz target of the menu entry texts of the image integration: the string
// and Exec escapes (read back the way a desktop reads them, they must give
// the path again) and the rewrite of the image's entry. The input is split
// at byte 0x01 into the path, the image base and the entry text.

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/appimage_internal.h"
#include "zapp/app.h"
#include "fuzz_support.h"

namespace {

// The string escapes of a desktop entry value undone: "\\" gives '\'
// (desktop_string writes no other escape).
std::string unescape_string(const std::string &value) {
  std::string out;
  for (size_t i = 0; i < value.size(); i++) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') i++;
    out += value[i];
  }
  return out;
}

std::string percent_undone(const std::string &arg) {
  std::string out;
  for (size_t i = 0; i < arg.size(); i++) {
    if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') i++;
    out += arg[i];
  }
  return out;
}

void exec_value(const std::string &path) {
  std::string value;
  bool valid_text = g_utf8_validate(path.c_str(), path.size(), nullptr);
  bool has_control = false;
  for (char c : path) has_control |= static_cast<unsigned char>(c) < 0x20 || c == 0x7f;

  std::string plain;
  check(desktop_string(path, plain) == (valid_text && !has_control));

  if (!desktop_exec_arg(path, value)) {
    check(!valid_text || has_control);
    return;
  }
  check(valid_text && !has_control);
  if (path.empty()) return;
  // The Exec rules: quoting as the shell reads double quotes, %% for %.
  std::string command = unescape_string(value);
  gchar **argv = nullptr;
  check(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr));
  std::vector<std::string> args;
  for (gchar **a = argv; *a; a++) args.push_back(percent_undone(*a));
  g_strfreev(argv);
  if (path.find('%') != std::string::npos) {
    check(args.size() == 2 && args[0] == "env" && args[1] == path);
  } else {
    check(args.size() == 1 && args[0] == path);
  }
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The rewrite: an entry naming no image comes out unchanged apart from
// the main group's TryExec lines, and no more than one TryExec line of the
// copy is added.
void rewrite(const std::string &base, const std::string &entry) {
  snprintf(appimage_base, sizeof appimage_base, "%s", base.c_str());
  std::string out = rewritten_entry(entry, "/copy/of/image", "/copy/of/icon.png", "/copy/of/image");
  std::string icon = "Icon=/usr/share/" + base + "/icons/" + base + ".png";
  bool mentions_image = entry.find("Exec=" + base) != std::string::npos || entry.find(icon) != std::string::npos;
  if (!mentions_image && entry.find("TryExec=") == std::string::npos) check(out == entry);
  check(count_of("\n" + out, "\nTryExec=/copy/of/image") <= 1 + count_of("\n" + entry, "\nTryExec="));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (int k = 0; k < 2; k++) {
    size_t cut = bytes.find('\x01', start);
    if (cut == std::string::npos) break;
    parts.push_back(bytes.substr(start, cut - start));
    start = cut + 1;
  }
  parts.push_back(bytes.substr(start));
  while (parts.size() < 3) parts.push_back("");
  std::string path = parts[0].substr(0, strlen(parts[0].c_str()));
  std::string base = parts[1].substr(0, strlen(parts[1].c_str()));
  exec_value(path);
  rewrite(base, parts[2]);
  return 0;
}
