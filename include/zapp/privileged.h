// Running commands with root rights through sudo. The root password is
// asked in a popup whose entry hides the typed characters and reaches sudo
// only through a pipe: never a command line, the environment, the log or
// a message. Main thread only (they show dialogs).
#pragma once

// Asks for the root password ("root password", OK / Cancel), then starts
// `sudo -k -S` with `command` as a shell command line, in the background,
// and hands it the password on its standard input. sudo is made to read
// the password every time (-k), so it never falls through to the command.
// Returns 0 when sudo was started (not the command's outcome); 1 when the
// popup was cancelled or left empty ("nothing done" is shown) or sudo could
// not be started (its error text is shown).
//
//   if (sudo_command("cp -f new.conf /etc/app.conf") != 0) return;
int sudo_command(const char *command);

// Returns at once when the process runs as root. Otherwise restarts the
// program through sudo_command with every argument (argv[0] included)
// quoted as one word, and exits with sudo_command's result. Arguments that
// do not fit in one command line are not run: a message says so and the
// process exits with 1.
void run_as_root(int argc, const char *const *argv);
