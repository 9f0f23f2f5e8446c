// Help-document viewer and audit, log, text and web-page viewers.
// Help documents are plain text files in data_folder with topic lines,
// inline markup, links between topics and image lines; images live in
// image_folder. All functions that show windows run on main_thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "zapp/runtime.h"

struct zdialog;

// ---- Help document viewer --------------------------------------------------

// Shows the help document `doc_name` (a file name within data_folder, also
// the window's title) in a popup text window over `parent` (may be null),
// scrolled so that the topic `topic` is the top line; a null topic (or one
// not found, which is logged as "topic not found: %s %s \n") shows the
// document from its first line. Returns at once; the window is modeless.
// A window still alive with the same title is reused without reading the
// document again ("OK" and Escape only hide it). The topic "validate"
// runs help_doc_audit(doc_name) instead and shows no window.
// Ends the process through zexit when the document cannot be opened
// ("<path> <error text>"), when the window cannot be made ("cannot open
// docfile window"), or when the document has 1000 topics ("exceed 1000
// topics") or 1000 underlined, bold or link parts ("exceed 1000 markups").
void show_help_doc(GtkWindow *parent, const char *doc_name, const char *topic);

// Event function of the help window's text widget (a textwin event
// function): (widget, -1, -1, key value) for a key press or button ("<",
// ">", "F"), (widget, line, character position, -1) for a left click.
// "<"/Left goes back and ">"/Right forward through the history, "F"/"f"
// opens the find dialog, Up, Down, Page_Up, Page_Down, Home and End
// scroll; a click on a link jumps to its topic and records the jump in
// the history; a click on a word beginning with "http" opens it with
// open_web_page. Always returns 0 (the result is not used).
int help_event(GtkWidget *widget, int line, int position, int key);

// ---- Document tables (process-wide, main thread only) -----------------------
// Describe the document last read by help_doc_read (for the viewer, the
// document of its window). Read by callers; written only by the loader.

// A topic: a heading line of the document.
struct help_topic {
  std::string name;  // first 49 bytes of the line, trailing blanks removed
  int line;          // window line of the heading
};

// A link: the shown text between two "\>" pairs of a text line.
struct help_link {
  int line;          // window line holding the link
  int position;      // first byte of the link in the shown line
  int length;        // bytes of the link text
  std::string text;  // the link text, compared with topic names
  int target;        // line of the topic it leads to (0 when none matches)
};

// An underlined or bold part of a shown line.
struct help_span {
  int line;      // window line
  int position;  // first byte in the shown line
  int length;    // bytes
};

constexpr int help_topics_max = 1000;   // reaching this many topics is fatal
constexpr int help_markups_max = 1000;  // reaching this many of one markup kind is fatal

extern std::vector<help_topic> help_topics;     // at most 999 after a load
extern std::vector<help_link> help_links;       // at most 999 after a load
extern std::vector<help_span> help_underlines;  // underlined parts (not links)
extern std::vector<help_span> help_bolds;       // bold parts

// ---- Help document format (shared by the viewer, the audit and tools) -------

// Kind of a document line as the viewer sees it.
enum help_line_kind {
  help_line_text,   // normal text with markup
  help_line_topic,  // heading: first byte above a blank (signed) and not '\'
  help_line_image,  // contains "+image:"
};

// Classifies one document line for the viewer.
help_line_kind help_classify_line(const char *line);

// Image file names of an image line: for each "+image:", the text up to the
// next "+image:" or the line's end, without leading and trailing blanks,
// at most 99 bytes. Text before the first "+image:" is ignored.
std::vector<std::string> help_image_names(const char *line);

// Receives the window lines of a document as help_doc_read parses them.
class help_doc_sink {
public:
  virtual ~help_doc_sink() = default;
  // A topic line, shown whole in bold. `text` is at most 199 bytes.
  virtual void topic_line(int line, const char *text) = 0;
  // A text line with its markup pairs removed (the positions of the
  // tables refer to `shown`). Invalid UTF-8 bytes are replaced by '?'.
  virtual void text_line(int line, const char *shown) = 0;
  // An image line with the names of its images (possibly none).
  virtual void image_line(int line, const std::vector<std::string> &names) = 0;
};

// Results of help_doc_read.
enum help_read_status {
  help_read_ok = 0,
  help_read_too_many_topics = 1,   // the 1000th topic was reached
  help_read_too_many_markups = 2,  // 1000 underline, bold or link parts
};

// Reads a help document from `stream` (pieces of at most 199 bytes, up to
// the end or an "EOF" line), replaces the tables help_topics, help_links,
// help_underlines and help_bolds with the document's, and reports each
// window line to `sink` (may be null). Links are not resolved here. Stops
// at the first limit reached and returns its status; the caller decides
// whether that ends the process. Does not close the stream.
help_read_status help_doc_read(FILE *stream, help_doc_sink *sink);

// Loads the image file `name` from image_folder at its natural size.
// Returns a new reference (g_object_unref), or null when it cannot be
// loaded. Any thread.
GdkPixbuf *help_load_image(const char *name);

// Line of the first topic whose name equals `name` ignoring ASCII case,
// or -1.
int help_find_topic(const char *name);

// Sets the target of every link to the line of the first topic whose name
// equals the link text ignoring ASCII case, the name's invalid UTF-8 bytes
// read as '?' like the link's; a link without a topic logs "link topic not
// found: %s \n" and leads to 0.
void help_resolve_links();

// The word of the shown line `text` that a click at byte `position` points
// at: from the nearest blank at or before the position (the line's start
// when there is none; a blank itself is skipped, and so is a backslash pair)
// to the next blank or the line's end, without one final ".". Empty when
// the position lies outside the line or the word is longer than 199 bytes.
std::string help_word_at(const char *text, int position);

// ---- Help document audit ----------------------------------------------------

// Checks the document `doc_name` in data_folder for authors: loads every
// image it names from image_folder and compares every link with the topic
// names exactly (case counts). Writes its findings ("cannot load image
// file: %s", "bad topic, line %d: %s") and " %d errors \n" to standard
// output; an unreadable document is logged and the audit ends. Reads
// every line, including those after "EOF". Ends the process through zexit
// at 10000 lines ("exceed LMAX text recs") or 1000 topics ("exceed TMAX
// topics"). Shows no window; any thread.
void help_doc_audit(const char *doc_name);

// ---- Log, text and web-page viewers -----------------------------------------

// Flushes all output streams and shows home_folder's "logfile" (through
// command_popup, 800 x 600, over `parent`, left at the newest lines).
// Returns command_popup's result: 0, or 1 when the command cannot start.
int show_log_file(GtkWindow *parent);

// Shows an installed text file found by locate_doc_file with the key
// `folder_key`: "<name>.gz" through zcat, else "<name>.bz2" through bzcat,
// else the plain file through cat (name cut to 35 bytes, 34 for ".bz2"),
// in a command_popup of 700 x 500 over `parent`, scrolled to the top.
// When none exists shows "file not found: %s %s" (key, name) in a message
// box and returns 0; otherwise returns command_popup's result.
int show_text_file(const char *folder_key, const char *file_name, GtkWindow *parent);

// Writes "<folder>/<file_name>" into `path` (at least 200 bytes; cut to
// 199) and returns 0 when that file exists, else 1 (also when the path
// needs more than 199 bytes: a cut path is never looked for). Keys: "doc" =
// doc_folder (also tried: doc_folder/extras), "data" = data_folder,
// "user" = home_folder, any other key the absolute folder "/<key>".
int locate_doc_file(const char *folder_key, const char *file_name, char *path);

// Opens a web address or HTML file in the first browser found (firefox,
// chromium-browser --new-window, xdg-open: chosen once per process by
// "which"), in the background through zshell("log ack"); the address is
// passed as one shell word. Without a browser shows "html file reader not
// found" in a message box. Main thread for the message boxes.
void open_web_page(const char *address);

// Approximate character width and line height (ascent + descent) in
// pixels of the font of `widget`. Returns 0, or 1 (after logging
// "widget_font_metrics() failed \n") when the metrics cannot be had.
int widget_font_metrics(GtkWidget *widget, int &width, int &height);
