// Private mounts and dropped privileges for children of a test.

#include "sandbox.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

bool mount_private_tmpfs(const std::string &folder, const std::string &options) {
  if (geteuid() != 0) return false;
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Marking every mount private before mounting keeps the new tmpfs from propagating back to the
  // parent namespace through shared mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool remount_read_only(const std::string &folder, const std::string &options) {
  return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options.c_str()) == 0;
}

bool drop_root() {
  if (geteuid() != 0) return true;
  // Groups and group id must go while still root; after setuid the other two calls would be
  // refused.
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}
