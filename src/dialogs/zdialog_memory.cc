// zdialog placement and memory: positions a window by keyword when it is
// launched, remembers positions and input values per dialog title, and
// loads and saves both memories as the files "zdialog_geometry" and
// "zdialog_inputs" in the home folder.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zapp/files.h"
#include "zapp/process.h"
#include "zapp/strings.h"
#include "zapp/utf8.h"
#include "zdialog_internal.h"

zdialog_position zdialog_positions[zdialog_positions_max];
int zdialog_positions_count = 0;
zdialog_input_set zdialog_input_sets[zdialog_input_sets_max];
int zdialog_input_sets_count = 0;

namespace {

constexpr int input_widgets_max = zdialog_widget_slots;  // pairs in one set
constexpr int input_title_cc = 100;                      // titles and names: 99 bytes
constexpr int input_value_cc = 400;                      // values: 399 bytes
// A widget line as written: a name, " == ", then a value whose line ends
// take two bytes each. Read whole, so that the longest value remembered
// comes back and the block's later lines stay in step.
constexpr int input_line_cc = 1000;

struct Rect {
  int x, y, w, h;
};

// Parent window, else main_window, else the screen.
Rect reference_rect(zdialog *zd) {
  Rect r{0, 0, screen_width, screen_height};
  GtkWindow *ref = zd->parent ? GTK_WINDOW(zd->parent) : main_window;
  if (ref) {
    gtk_window_get_position(ref, &r.x, &r.y);
    gtk_window_get_size(ref, &r.w, &r.h);
  }
  return r;
}

// The name under which a window's position is remembered: its title cut
// to 63 bytes, without trailing blanks, which the reader of
// "zdialog_geometry" drops, so that an entry read back in a later run
// still matches its window.
void position_name(char (&name)[64], const char *title) {
  strcopy_bounded(name, title, sizeof name);
  size_t n = strlen(name);
  while (n > 0 && name[n - 1] == ' ') n--;
  name[n] = 0;
}

int find_position(const char *name) {
  for (int i = 0; i < zdialog_positions_count; i++)
    if (!strcmp(zdialog_positions[i].name, name)) return i;
  return -1;
}

// The key under which a dialog's inputs are remembered: its title cut to
// 99 bytes, without the trailing blanks and control characters that the
// reader of "zdialog_inputs" drops at a line end, so that a set read back
// in a later run still matches its dialog.
void input_title(char (&key)[input_title_cc], const char *title) {
  strcopy_bounded(key, title ? title : "", sizeof key);
  size_t n = strlen(key);
  while (n > 0 && static_cast<unsigned char>(key[n - 1]) <= ' ') n--;
  key[n] = 0;
}

int find_input_set(const char *title) {
  for (int i = 0; i < zdialog_input_sets_count; i++)
    if (!strcmp(zdialog_input_sets[i].title, title)) return i;
  return -1;
}

void release_set(zdialog_input_set &set) {
  for (int k = 0; k < set.count; k++) {
    zmem_free(set.names[k]);
    zmem_free(set.values[k]);
  }
  zmem_free(set.names);
  zmem_free(set.values);
  zmem_free(set.title);
  set = zdialog_input_set{};
}

void remove_set(int index) {
  release_set(zdialog_input_sets[index]);
  for (int k = index; k < zdialog_input_sets_count - 1; k++) zdialog_input_sets[k] = zdialog_input_sets[k + 1];
  zdialog_input_sets[--zdialog_input_sets_count] = zdialog_input_set{};
}

void forget_all_sets() {
  for (int i = 0; i < zdialog_input_sets_count; i++) release_set(zdialog_input_sets[i]);
  zdialog_input_sets_count = 0;
}

// Input widgets: all but containers, separators, labels, links and buttons.
bool is_input_widget(const char *type) { return !strstr("dialog hbox vbox hsep vsep frame scrwinlabel link button zbutton", type); }

// Owned copy of text cut to cc - 1 bytes.
char *bounded_copy(const char *text, int cc) {
  char *copy = zstrdup(text ? text : "");
  if (strlen(copy) >= static_cast<size_t>(cc)) copy[cc - 1] = 0;
  return copy;
}

// Cuts a value to at most `max` bytes without splitting a UTF-8 character:
// a broken character would make the whole value "bad UTF8 data" when it
// is put back into its widget.
void cut_value(char *value, size_t max) { value[utf8_cut(value, max)] = 0; }

// Turns each backslash-n pair into a line end, in place.
void unescape_line_ends(char *text) {
  char *out = text;
  for (const char *in = text; *in; in++) {
    if (in[0] == '\\' && in[1] == 'n') {
      *out++ = '\n';
      in++;
    } else
      *out++ = *in;
  }
  *out = 0;
}

void write_escaped(FILE *f, const char *text) {
  for (const char *p = text; *p; p++) {
    if (*p == '\n')
      fputs("\\n", f);
    else
      fputc(*p, f);
  }
}

// Reads the widget lines of one block into names and values. Returns
// false when a line is missing or bad (it is consumed either way).
bool read_block(FILE *f, int count, char **names, char **values) {
  char line[input_line_cc];
  for (int k = 0; k < count; k++) {
    if (!read_line_trimmed(line, sizeof line, f, 1)) return false;
    char *mark = strstr(line, " ==");
    if (!mark) return false;
    int name_cc = static_cast<int>(mark - line);
    if (name_cc < 1 || name_cc >= input_title_cc) return false;
    *mark = 0;
    char *value = mark + 3;
    if (*value == ' ') value++;
    unescape_line_ends(value);
    cut_value(value, input_value_cc - 1);
    names[k] = zstrdup(line);
    values[k] = zstrdup(value);
  }
  return true;
}

void free_pairs(char **names, char **values, int count) {
  for (int k = 0; k < count; k++) {
    zmem_free(names[k]);
    zmem_free(values[k]);
  }
  zmem_free(names);
  zmem_free(values);
}

int load_inputs(const char *path) {
  forget_all_sets();
  FILE *f = open_regular_file(path);
  if (!f) return 0;
  char line[input_value_cc];
  for (;;) {
    char *got;
    while ((got = read_line_trimmed(line, sizeof line, f, 1)) && strncmp(line, "zdialog == ", 11) != 0) {
    }
    if (!got) break;
    char title[input_title_cc];
    input_title(title, line + 11);
    if (!*title) {  // nothing left after the cut: could never be written back
      zlog(1, "*** zdialog_inputs() bad data: %s \n", title);
      continue;
    }

    if (!read_line_trimmed(line, sizeof line, f, 1)) break;
    int count = atoi(line);
    if (count < 1 || count > input_widgets_max) {
      zlog(1, "*** zdialog_inputs() bad data: %s \n", title);
      continue;
    }
    char **names = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
    char **values = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
    if (!read_block(f, count, names, values)) {
      zlog(1, "*** zdialog_inputs() bad data: %s \n", title);
      free_pairs(names, values, count);
      continue;
    }
    if (zdialog_input_sets_count == zdialog_input_sets_max) {
      zlog(1, "*** zdialog_inputs() too many dialogs \n");
      free_pairs(names, values, count);
      break;
    }
    zdialog_input_set &set = zdialog_input_sets[zdialog_input_sets_count++];
    set.title = zstrdup(title);
    set.count = count;
    set.names = names;
    set.values = values;
  }
  fclose(f);
  return zdialog_input_sets_count;
}

int save_inputs_file(const char *path) {
  AtomicFile out(path);
  FILE *f = out.file();
  if (!f) {
    zlog(1, "*** zdialog_inputs() cannot write file \n");
    return 0;
  }
  for (int i = 0; i < zdialog_input_sets_count; i++) {
    const zdialog_input_set &set = zdialog_input_sets[i];
    fprintf(f, "zdialog == %s \n", set.title);
    fprintf(f, "%d \n", set.count);
    for (int k = 0; k < set.count; k++) {
      fprintf(f, "%s == ", set.names[k]);
      write_escaped(f, set.values[k]);
      fputs(" \n", f);
    }
    fputs("\n", f);
  }
  if (out.commit() != 0) {  // the old file stays as it was
    zlog(1, "*** zdialog_inputs() cannot write file \n");
    return 0;
  }
  return zdialog_input_sets_count;
}

int load_geometry(const char *path) {
  zdialog_positions_count = 0;
  FILE *f = open_regular_file(path);
  if (!f) return 0;
  char line[100];
  int count = 0;
  while (count < zdialog_positions_max && read_line_trimmed(line, sizeof line, f, 0)) {
    char *bars = strstr(line, "||");
    if (!bars) continue;
    zdialog_position p{};
    if (sscanf(bars + 2, " %f %f %d %d ", &p.x, &p.y, &p.width, &p.height) != 4) continue;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;  // "nan", "inf", overflow: no place
    int name_cc = static_cast<int>(bars - line) - 1;  // without the byte before "||"
    if (name_cc < 0) name_cc = 0;
    line[name_cc] = 0;
    position_name(p.name, line);
    if (strlen(p.name) < 3) continue;
    zdialog_positions[count++] = p;
  }
  fclose(f);
  zdialog_positions_count = count;
  return count;
}

int save_geometry(const char *path) {
  AtomicFile out(path);
  if (!out.file()) {
    zlog(1, "*** cannot write zdialog_geometry file \n");
    return 0;
  }
  for (int i = 0; i < zdialog_positions_count; i++) {
    const zdialog_position &p = zdialog_positions[i];
    fprintf(out.file(), "%s || %0.1f %0.1f %d %d \n", p.name, p.x, p.y, p.width, p.height);
  }
  if (out.commit() != 0) {  // the old file stays as it was
    zlog(1, "*** cannot write zdialog_geometry file \n");
    return 0;
  }
  return zdialog_positions_count;
}

}  // namespace

void move_window_to_pointer(GtkWidget *window) {
  GdkDevice *pointer = pointer_device;
  if (!pointer) {
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  }
  if (!pointer || !window) return;
  GdkScreen *screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  if (screen) gdk_screen = screen;
  gtk_window_move(GTK_WINDOW(window), x, y);
}

void zdialog_set_position(zdialog *zd, const char *position) {
  if (!zdialog_valid(zd)) return;
  GtkWidget *widget = zd->widgets[0].widget;
  if (!widget) return;
  GtkWindow *window = GTK_WINDOW(widget);
  if (!position) position = "save";

  if (!strcmp(position, "mouse")) {
    move_window_to_pointer(widget);
    return;
  }
  if (!strcmp(position, "desktop")) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  if (!strcmp(position, "parent")) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    return;
  }

  Rect ref = reference_rect(zd);
  if (!strcmp(position, "save")) {
    zd->save_position = 1;
    const char *title = gtk_window_get_title(window);
    if (!title || strlen(title) < 2) return;
    char name[64];
    position_name(name, title);
    int i = find_position(name);
    double x, y;
    int width, height;
    if (i >= 0) {
      x = ref.x + ref.w * (zdialog_positions[i].x / 100.0);
      y = ref.y + ref.h * (zdialog_positions[i].y / 100.0);
      width = zdialog_positions[i].width;
      height = zdialog_positions[i].height;
    } else {
      x = ref.x + 0.8 * ref.w;
      y = ref.y + 0.2 * ref.h;
      gtk_window_get_size(window, &width, &height);
    }
    gtk_window_move(window, zdialog_cut_to_int(x), zdialog_cut_to_int(y));
    gtk_window_resize(window, width > 0 ? width : 1, height > 0 ? height : 1);
    return;
  }

  float px, py;
  if (!zdialog_parse_position(position, px, py)) return;
  gtk_window_move(window, zdialog_cut_to_int(ref.x + ref.w * px / 100), zdialog_cut_to_int(ref.y + ref.h * py / 100));
}

void zdialog_save_position(zdialog *zd) {
  if (!zdialog_valid(zd)) return;
  GtkWidget *widget = zd->widgets[0].widget;
  if (!widget || !gtk_widget_get_window(widget)) return;
  GtkWindow *window = GTK_WINDOW(widget);
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  if (x == 0 && y == 0) return;  // never placed
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  Rect ref = reference_rect(zd);
  if (ref.w <= 0 || ref.h <= 0) return;
  float xp = (x - ref.x) * 100.0f / ref.w;
  float yp = (y - ref.y) * 100.0f / ref.h;

  const char *title = gtk_window_get_title(window);
  if (!title || strlen(title) < 2 || strstr(title, "/tmp/.mount")) return;
  char name[64];
  position_name(name, title);
  int i = find_position(name);
  if (i < 0) {
    if (zdialog_positions_count == zdialog_positions_max) return;
    i = zdialog_positions_count++;
    strcopy_bounded(zdialog_positions[i].name, name, sizeof zdialog_positions[i].name);
  }
  zdialog_positions[i].x = xp;
  zdialog_positions[i].y = yp;
  zdialog_positions[i].width = width;
  zdialog_positions[i].height = height;
}

int zdialog_geometry(const char *action) {
  char path[199];
  snprintf(path, sizeof path, "%s/zdialog_geometry", home_folder);
  if (action && !strcmp(action, "load")) return load_geometry(path);
  if (action && !strcmp(action, "save")) return save_geometry(path);
  zlog(1, "*** zdialog_geometry bad action: %s \n", zdialog_text_or_empty(action));
  return 0;
}

int zdialog_inputs(const char *action) {
  char path[200];
  snprintf(path, sizeof path, "%s/zdialog_inputs", home_folder);
  if (action && !strcmp(action, "load")) return load_inputs(path);
  if (action && !strcmp(action, "save")) return save_inputs_file(path);
  zlog(1, "*** zdialog_inputs bad action: %s \n", zdialog_text_or_empty(action));
  return 0;
}

int zdialog_restore_inputs(zdialog *zd) {
  if (!zdialog_valid(zd)) return 0;
  zd->save_inputs = 1;
  char title[input_title_cc];
  input_title(title, zd->title);
  int i = find_input_set(title);
  if (i < 0) return 0;
  const zdialog_input_set &set = zdialog_input_sets[i];
  for (int k = 0; k < set.count; k++) zdialog_put(zd, set.names[k], set.values[k]);
  return 1;
}

int zdialog_save_inputs(zdialog *zd) {
  if (!zdialog_valid(zd) || !zd->save_inputs) return 0;
  char title[input_title_cc];
  input_title(title, zd->widgets[0].data);
  int existing = find_input_set(title);
  if (existing >= 0) remove_set(existing);
  if (zdialog_input_sets_count == zdialog_input_sets_max) {
    zlog(1, "*** zdialog_save_inputs, too many zdialogs \n");
    return 0;
  }
  int count = 0;
  for (int i = 1; zd->widgets[i].type; i++)
    if (is_input_widget(zd->widgets[i].type)) count++;
  if (count == 0) return 0;
  if (count > input_widgets_max) {
    zlog(1, "*** zdialog_inputs() bad data: %s \n", title);
    return 0;
  }

  zdialog_input_set &set = zdialog_input_sets[zdialog_input_sets_count++];
  set.title = zstrdup(title);
  set.count = count;
  set.names = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
  set.values = static_cast<char **>(zmem_alloc(count * sizeof(char *)));
  int k = 0;
  for (int i = 1; zd->widgets[i].type; i++) {
    const zwidget &w = zd->widgets[i];
    if (!is_input_widget(w.type)) continue;
    set.names[k] = bounded_copy(w.name, input_title_cc);
    set.values[k] = zstrdup(w.data ? w.data : "");
    cut_value(set.values[k], input_value_cc - 1);
    k++;
  }
  return 1;
}

bool zdialog_parse_position(const char *text, float &x, float &y) { return sscanf(text, "%f/%f", &x, &y) == 2; }
