// Settings files: a dialog's input values (and a curve editor's curves)
// written to and read from named files in a settings folder of the home
// folder, including the "last-used" file of each folder.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zdialog_settings_internal.h"
#include "zapp/process.h"
#include "zapp/choosers.h"
#include "zapp/curves.h"
#include "zapp/dialog.h"
#include "zapp/files.h"
#include "zapp/popups.h"
#include "zapp/strings.h"

namespace {

constexpr int result_ok = 0;
constexpr int result_failed = 1;

constexpr int lines_max = 300;          // lines read from one file
constexpr int line_capacity = 1000;     // a line of up to 999 bytes
constexpr int name_max = 100;           // longer names are skipped on loading
constexpr int value_max = 1000;         // longer values are skipped on loading
constexpr int saved_line_max = 900;     // whole written line, line end included
constexpr int path_capacity = 200;
constexpr int overlong_pieces_max = 10000;  // bound on skipping one overlong line
constexpr mode_t folder_mode = 0760;

const char *last_used_name = "last-used";
const char *fit_message = "file data does not fit dialog";

bool saved_type(const char *type) {
  return strmatch_list(type, "entry", "zentry", "edit", "text", "togbutt", "check", "combo", "radio", "spin",
                       "zspin", "hscale", "vscale", "colorbutt", nullptr) != 0;
}

// Names that applications keep out of settings files.
bool reserved_name(const char *name) { return strmatch_list(name, "defcats", "deftags", nullptr) != 0; }

// home_folder/folder[/file] into out; false when it does not fit.
bool settings_path(char (&out)[path_capacity], const char *folder, const char *file = nullptr) {
  out[0] = 0;
  int cut = file ? strjoin_bounded(out, path_capacity, home_folder, "/", folder, "/", file, nullptr)
                 : strjoin_bounded(out, path_capacity, home_folder, "/", folder, nullptr);
  return cut == 0;
}

std::string escape_line_ends(const char *value) {
  std::string out;
  for (const char *p = value; *p; p++) {
    if (*p == '\n') out += "\\n";
    else out += *p;
  }
  return out;
}

std::string unescape_line_ends(const char *value) {
  std::string out;
  for (const char *p = value; *p; p++) {
    if (p[0] == '\\' && p[1] == 'n') {
      out += '\n';
      p++;
    } else {
      out += *p;
    }
  }
  return out;
}

int write_settings(zdialog *zd, curve_editor *curves, FILE *file) {
  for (int i = 1; i < zdialog_widget_slots && zd->widgets[i].type; i++) {
    const zwidget &w = zd->widgets[i];
    if (!saved_type(w.type) || reserved_name(w.name) || !w.data) continue;
    std::string line = std::string(w.name) + " == " + escape_line_ends(w.data) + " \n";
    if (line.size() > size_t(saved_line_max)) {
      zlog(1, "*** settings value too long, not saved: %s \n", w.name);
      continue;
    }
    fputs(line.c_str(), file);
  }
  if (curves) {
    fputs("curves\n", file);
    curve_save(curves, file);
  }
  fputs("end\n", file);
  return ferror(file) ? result_failed : result_ok;
}

// What a settings file holds, checked against the dialog and the curve
// editor before anything is put. The curves are loaded into a private copy
// of the editor (no drawing area, no change function).
struct parsed_settings {
  std::vector<pending_value> values;
  std::unique_ptr<curve_editor, void (*)(void *)> curves{nullptr, zmem_free};
};

// Skips the rest of a line that did not fit the buffer.
void skip_overlong_line(char *line, FILE *file) {
  for (int piece = 0; piece < overlong_pieces_max; piece++) {
    if (!read_line_trimmed(line, line_capacity, file, 0)) return;
    if (strlen(line) < size_t(line_capacity - 1)) return;
  }
}

bool parse_settings(zdialog *zd, curve_editor *curves, FILE *file, parsed_settings &out) {
  auto known = [zd](const char *name) { return zdialog_find_widget(zd, name) != 0; };
  auto load_curves = [curves, &out](FILE *from) {
    if (!curves) return false;
    out.curves.reset(static_cast<curve_editor *>(zmem_alloc(sizeof(curve_editor))));
    *out.curves = *curves;
    out.curves->drawarea = nullptr;
    out.curves->change_func = nullptr;
    return curve_load(out.curves.get(), from) == 0;
  };
  return read_settings_values(file, known, load_curves, out.values);
}

void apply_curves(curve_editor *target, const curve_editor &loaded) {
  GtkWidget *area = target->drawarea;
  curve_change_func *func = target->change_func;
  *target = loaded;
  target->drawarea = area;
  target->change_func = func;
  if (area) gtk_widget_queue_draw(area);
}

// Asks the user for a settings file; null when cancelled. Owned by the
// caller (zmem_free).
char *choose_file(const char *title, const char *action, const char *folder) {
  char initial[path_capacity];
  settings_path(initial, folder);
  return zgetfile(title, main_window, action, initial, 0);
}

}  // namespace

bool read_settings_values(FILE *file, const std::function<bool(const char *name)> &known,
                          const std::function<bool(FILE *file)> &load_curves, std::vector<pending_value> &values) {
  char line[line_capacity];
  for (int count = 0; count < lines_max; count++) {
    // Blanks are trimmed after the length test, so a cut line is seen as
    // cut even when the cut falls among blanks.
    if (!read_line_trimmed(line, line_capacity, file, 0)) return true;
    if (strlen(line) >= size_t(line_capacity - 1)) {
      skip_overlong_line(line, file);
      continue;
    }
    strtrim_trailing(line);
    if (strcmp(line, "curves") == 0) {
      if (!load_curves(file)) return false;
      continue;
    }
    if (strcmp(line, "end") == 0) return true;
    const char *mark = strstr(line, " ==");
    if (!mark) continue;
    size_t name_length = size_t(mark - line);
    if (name_length > size_t(name_max)) continue;
    std::string name(line, name_length);
    if (reserved_name(name.c_str())) continue;
    const char *value = mark + 3;
    if (*value == ' ') value++;
    if (strlen(value) > size_t(value_max)) continue;
    if (!known(name.c_str())) return false;
    values.push_back({name, unescape_line_ends(value)});
  }
  return true;
}

int zdialog_load_settings(zdialog *zd, curve_editor *curves, const char *folder, FILE *file) {
  FILE *own = nullptr;
  if (!file) {
    char *path = choose_file("Load settings from file", "file", folder);
    if (!path) return result_failed;
    own = open_regular_file(path);
    if (!own) {
      zmessage_OK(main_window, "%s \n %s", path, strerror(errno));
      zmem_free(path);
      return result_failed;
    }
    zmem_free(path);
    file = own;
  }
  parsed_settings parsed;
  bool fits = parse_settings(zd, curves, file, parsed);
  if (own) fclose(own);
  if (!fits) {
    zmessage_OK(main_window, "%s", fit_message);
    return result_failed;
  }
  for (const pending_value &v : parsed.values) zdialog_put(zd, v.name.c_str(), v.value.c_str());
  if (parsed.curves) apply_curves(curves, *parsed.curves);
  return result_ok;
}

int zdialog_save_settings(zdialog *zd, curve_editor *curves, const char *folder, FILE *file) {
  if (file) {
    // the caller's stream: a full disk shows at the latest when flushing
    if (write_settings(zd, curves, file) != 0 || fflush(file) != 0) return result_failed;
    return result_ok;
  }
  char *path = choose_file("Save settings to a file", "save", folder);
  if (!path) return result_failed;
  AtomicFile out(path);
  int err = 0;
  if (!out.file()) {
    err = out.error_number();
  } else {
    write_settings(zd, curves, out.file());  // a failed write is caught by commit()
    err = out.commit();
  }
  if (err) zmessage_OK(main_window, "%s \n %s", path, strerror(err));
  zmem_free(path);
  return err ? result_failed : result_ok;
}

int zdialog_load_last_used(zdialog *zd, curve_editor *curves, const char *folder) {
  char path[path_capacity];
  FILE *file = nullptr;
  if (!settings_path(path, folder, last_used_name)) errno = ENAMETOOLONG;
  else file = open_regular_file(path);
  if (!file) {
    zmessage_OK(main_window, "%s \n %s", path, strerror(errno));
    return result_failed;
  }
  int result = zdialog_load_settings(zd, curves, folder, file);
  fclose(file);
  return result;
}

int zdialog_save_last_used(zdialog *zd, curve_editor *curves, const char *folder) {
  char folder_path[path_capacity], path[path_capacity];
  if (!settings_path(folder_path, folder) || !settings_path(path, folder, last_used_name)) {
    zlog(1, "%s \n %s \n", path, strerror(ENAMETOOLONG));
    return result_failed;
  }
  auto out = std::make_unique<AtomicFile>(path);
  if (!out->file()) {
    if (mkdir(folder_path, folder_mode) != 0 && errno != EEXIST) {
      zlog(1, "%s \n %s \n", folder_path, strerror(errno));
      return result_failed;
    }
    out = std::make_unique<AtomicFile>(path);
  }
  if (!out->file()) {
    zlog(1, "%s \n %s \n", path, out->error());
    return result_failed;
  }
  write_settings(zd, curves, out->file());  // a failed write is caught by commit()
  if (out->commit() != 0) {
    zlog(1, "%s \n %s \n", path, out->error());
    return result_failed;
  }
  return result_ok;
}
