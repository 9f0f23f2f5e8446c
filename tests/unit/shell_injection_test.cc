// Every entry point that puts a caller's path or name into a shell command,
// fed names holding blanks, quotes, command substitutions, semicolons,
// line ends, glob characters and a leading dash: the command receives the
// name as one argument, acts on that file, and runs nothing else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zapp/probes.h"
#include "zapp/shell.h"
#include "zapp/viewers.h"
#include "zapp/wildcards.h"

namespace {

// Names a careless command line would split, expand or run; each that runs
// something creates "pwned" in the working folder.
const std::vector<std::string> awkward_names = {
    "two words",   "it's \"quoted\"", "$(touch pwned)", "`touch pwned`", "a; touch pwned",
    "line\nend",   "-rf",             "--help",         "star*",         "$HOME",
    "a|touch pwned", "back\\slash",
};

// A stand-in program that writes each of its arguments, NUL-ended, to
// `<name>.args` in its folder and prints nothing.
void recorder(const std::string &folder, const std::string &name) {
  std::string path = folder + "/" + name;
  write_file(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/" + name + ".args\"\n");
  chmod(path.c_str(), 0755);
}

std::vector<std::string> recorded(const std::string &folder, const std::string &name) {
  std::string bytes = read_file(folder + "/" + name + ".args");
  std::vector<std::string> args;
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(bytes.substr(start, end - start));
  return args;
}

// Works in a fresh folder with the stand-ins first on PATH; restores both.
class Sandbox {
public:
  Sandbox() : old_path_(getenv("PATH") ? getenv("PATH") : "") {
    for (const char *name : {"smartctl", "ps", "firefox"}) recorder(bin_.path(), name);
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
    char here[4096];
    old_cwd_ = getcwd(here, sizeof here) ? here : "/";
    EXPECT_EQ(chdir(work_.path().c_str()), 0);
  }
  ~Sandbox() {
    setenv("PATH", old_path_.c_str(), 1);
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  const std::string &bin() const { return bin_.path(); }
  const std::string &work() const { return work_.path(); }

private:
  TempDir bin_, work_;
  std::string old_path_, old_cwd_;
};

struct EntryPoint {
  const char *name;
  // Runs the entry point on `name` inside the sandbox and checks that it
  // acted on exactly that name.
  void (*run)(const Sandbox &box, const std::string &name);
};

const EntryPoint entry_points[] = {
    {"zshell",
     [](const Sandbox &, const std::string &name) {
       ASSERT_EQ(zshell(nullptr, "printf %%s %s > out", shell_quote(name).c_str()), 0);
       EXPECT_EQ(read_file("out"), name);
     }},
    {"command_output",
     [](const Sandbox &, const std::string &name) {
       int slot = 0;
       std::string lines;
       while (char *line = command_output(slot, "printf '%%s\\n' %s", shell_quote(name).c_str())) {
         lines += std::string(line) + "\n";
         zmem_free(line);
       }
       EXPECT_EQ(lines, name + "\n");
     }},
    {"copy_file",
     [](const Sandbox &, const std::string &name) {
       write_file(name, "content of " + name);
       ASSERT_EQ(copy_file(name.c_str(), (name + ".copy").c_str()), 0);
       EXPECT_EQ(read_file(name + ".copy"), "content of " + name);
     }},
    {"disk_temperature",
     [](const Sandbox &box, const std::string &name) {
       EXPECT_EQ(disk_temperature(name.c_str()), 0);
       EXPECT_EQ(recorded(box.bin(), "smartctl"), (std::vector<std::string>{"-A", "--", name}));
     }},
    {"signal_process",
     [](const Sandbox &box, const std::string &name) {
       EXPECT_EQ(signal_process(name.c_str(), "resume"), kSignalNoProcess);
       EXPECT_EQ(recorded(box.bin(), "ps"), (std::vector<std::string>{"-C", name, "h", "o", "pid"}));
     }},
    {"SearchWild",
     [](const Sandbox &box, const std::string &name) {
       if (name.find('\n') != std::string::npos) return;  // find lists one path a line
       ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
       write_file(name + "/found.txt", "");
       int uflag = SearchWild_new;
       std::vector<std::string> found;
       std::string pattern = box.work() + "/" + name + "/*.txt";
       // '*' in the folder name is a wildcard of the pattern too
       while (char *path = SearchWild(pattern.c_str(), uflag)) found.push_back(path);
       EXPECT_EQ(found, std::vector<std::string>{box.work() + "/" + name + "/found.txt"});
     }},
    {"open_web_page",
     [](const Sandbox &box, const std::string &name) {
       open_web_page(name.c_str());  // the browser runs in the background
       std::string args = box.bin() + "/firefox.args";
       for (int i = 0; i < 500 && !path_exists(args); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
       std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it finish writing
       std::string expect = name[0] == '-' ? "./" + name : name;
       EXPECT_EQ(recorded(box.bin(), "firefox"), std::vector<std::string>{expect});
     }},
};

}  // namespace

class ShellInjection : public ::testing::TestWithParam<EntryPoint> {};

TEST_P(ShellInjection, AwkwardNamesReachTheCommandAsOneWord) {
  const EntryPoint &entry = GetParam();
  for (const std::string &name : awkward_names) {
    SCOPED_TRACE("name [" + name + "]");
    // a child per name: the browser choice and the search state are kept
    // for the process, the folders are not
    ChildResult r = run_in_child([&] {
      Sandbox box;
      entry.run(box, name);
      if (::testing::Test::HasFailure()) _exit(1);
      if (path_exists(box.work() + "/pwned") || path_exists(box.bin() + "/pwned")) _exit(2);
    });
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.status, 0) << (r.status == 2 ? "a command ran that was not meant\n" : "") << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, ShellInjection, ::testing::ValuesIn(entry_points),
                         [](const ::testing::TestParamInfo<EntryPoint> &info) { return std::string(info.param.name); });
