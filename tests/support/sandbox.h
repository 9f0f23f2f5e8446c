// Conditions a test cannot make as an ordinary process: a small private
// file system (a full disk, a second file system, a read-only one) and an
// unprivileged user for permission checks. For use inside run_in_child
// only: they change the mount namespace or the user of the whole process.
#pragma once

#include <string>

// Exit status of a child that could not make its sandbox; the test skips.
constexpr int kSandboxUnavailable = 90;

// As root: enters a private mount namespace and mounts a tmpfs with
// `options` (e.g. "size=64k") on the existing folder `folder`. False when
// not root or the kernel refuses.
bool mount_private_tmpfs(const std::string &folder, const std::string &options = "size=1m");

// Remounts the tmpfs at `folder` (made by mount_private_tmpfs) read-only.
bool remount_read_only(const std::string &folder, const std::string &options = "size=1m");

// Gives up root for the user and group "nobody" (65534), so that file
// permissions apply. False when that fails; true at once when not root.
bool drop_root();
