// The text steps of the desktop integration apart from its file work, so
// that they are checked on any input.
#pragma once

#include <string>

// A desktop-entry value of the string type: backslashes escaped. False
// when the text holds a control character or bytes that are not UTF-8.
bool desktop_string(const std::string &text, std::string &out);

// The program part of an Exec value for `path`: double-quoted when it
// holds a reserved character (", `, $ and \ escaped inside), every % as
// %% and handed to env when there is one, then the string escapes of the
// whole value. False when the value cannot be carried (see desktop_string).
bool desktop_exec_arg(const std::string &path, std::string &out);

// The image's menu entry rewritten for the copies (appimage_base names the
// image): "Exec=<base>" becomes "Exec=<exec_arg>", the image's icon path
// becomes `icon_value`, and the main group gets one "TryExec=" line after
// its Exec line instead of any it had.
std::string rewritten_entry(const std::string &source, const std::string &exec_arg, const std::string &icon_value,
                            const std::string &tryexec_value);

// The file name of the started image (after its last '/') and its base
// (the first NAME_MAX bytes cut before the release). False when there is
// no '/' or the name carries no release (the cut leaves it whole).
bool image_file_and_base(const std::string &started, std::string &file, std::string &base);

// The usr folder of the running executable inside a mounted image: `exe`
// up to its first "/usr/" (without the last slash). False without one.
bool image_usr_folder(const std::string &exe, std::string &usr);
