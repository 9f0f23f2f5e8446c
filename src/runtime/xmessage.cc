// The last-resort message window: the external xmessage program, for
// texts that must reach the user without GTK (other threads, crashes).

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "zapp/runtime.h"

void xmessage_popup(const char *text) {
  zlog(1, "%s\n", text);
  static const char *font = "-*-*-*-*-*--*-200-*-*-*-*-*-*";
  // the whole command line "xmessage -font <font> -center  <text> " stays
  // within 199 bytes
  size_t fixed = strlen("xmessage -font ") + strlen(font) + strlen(" -center ") + 2;
  size_t room = fixed < 199 ? 199 - fixed : 0;
  std::string message(1, ' ');
  message.append(text, strnlen(text, room));
  message.push_back(' ');
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execlp("xmessage", "xmessage", "-font", font, "-center", message.c_str(), (char *)nullptr);
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
