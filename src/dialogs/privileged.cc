// Privileged commands: the password popup with a hidden entry, and sudo
// started without a shell in between, fed the password through a pipe.

#include "zapp/privileged.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/dialog.h"
#include "zapp/popups.h"
#include "zapp/probes.h"
#include "zapp/shell.h"
#include "zapp/threads.h"

extern char **environ;

namespace {

enum { kOK = 1 };

// The password typed into a one-line popup whose entry shows no
// characters; empty when cancelled or left empty.
std::string ask_password() {
  zdialog *zd = zdialog_new("root password", nullptr, "OK", "Cancel", nullptr);
  zdialog_add_widget(zd, "entry", "edit", "dialog");
  int index = zdialog_find_widget(zd, "edit");
  if (index > 0 && zd->widgets[index].widget) gtk_entry_set_visibility(GTK_ENTRY(zd->widgets[index].widget), FALSE);
  zdialog_resize(zd, 300, 0);
  zdialog_set_modal(zd);
  zdialog_launch(zd, nullptr, "mouse");
  zdialog_present(zd);
  std::string password;
  if (zdialog_await(zd) == kOK) {
    const char *typed = zdialog_get(zd, "edit");
    if (typed) password = typed;
  }
  zdialog_free(&zd);
  return password;
}

// Reaps a background sudo so that it leaves no zombie behind.
void *reap_child(void *argument) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

void wipe(std::string &secret) {
  for (char &c : secret) c = 0;
  secret.clear();
}

}  // namespace

int sudo_command(const char *command) {
  std::string password = ask_password();
  if (password.empty()) {
    zmessage_OK(nullptr, "nothing done");
    return 1;
  }

  zlog(1, "sudo command: %s \n", command);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    int error = errno;
    wipe(password);
    zmessage_OK(nullptr, "%s", strerror(error));
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // -k: always read the password, so it can never reach the command's
  // standard input; -p "": no prompt in the log
  const char *argv[] = {"sudo", "-k", "-S", "-p", "", "--", "/bin/sh", "-c", command, nullptr};
  pid_t pid = 0;
  fflush(nullptr);
  int error = posix_spawnp(&pid, "sudo", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (error != 0) {
    close(pipe_fds[1]);
    wipe(password);
    zmessage_OK(nullptr, "%s", strerror(error));
    return 1;
  }
  password.push_back('\n');
  // a sudo that ended early closes the pipe: ignore SIGPIPE for this write
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  ssize_t written = write(pipe_fds[1], password.data(), password.size());
  (void)written;
  sigaction(SIGPIPE, &previous, nullptr);
  close(pipe_fds[1]);
  wipe(password);
  launch_detached_thread(reap_child, reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
  return 0;
}

void run_as_root(int argc, const char *const *argv) {
  if (geteuid() == 0) return;
  // each argument quoted as one word, then joined within the command limit
  std::vector<std::string> words;
  for (int i = 0; i < argc; i++) words.push_back(shell_quote(argv[i]));
  std::vector<const char *> quoted;
  for (const std::string &word : words) quoted.push_back(word.c_str());
  const char *command = join_arguments(argc, quoted.data(), 0);
  if (!command) {
    zmessage_OK(nullptr, "command too long, not run");
    exit(1);
  }
  exit(sudo_command(command));
}
