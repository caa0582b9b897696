/*
 * Mounts the tests' FUSE file system in a child process for as long as a MountedMedium lives. The
 * constructor checks /dev/fuse, enters a private mount namespace when asked, forks and execs the
 * file system with its settings in the environment, then polls until the mount point shows a new
 * device. end(), also run by the destructor, kills and reaps that child and detaches the mount.
 * WaitFor and ThreadCount are polling and counting helpers for the tests.
 */
#include "support/slow_medium.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace spurfix::test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

MountedMedium::MountedMedium(const std::string& mountPoint, int seconds, const std::string& marker,
                             bool ownNamespace, bool onlyClosed, const std::string& hold)
    : mountPoint_(mountPoint) {
    // Without read and write access to /dev/fuse, it returns with mounted_ false and no child
    // started.
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        return;
    }
    if (ownNamespace && (unshare(CLONE_NEWNS) != 0 ||
                         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
        return;
    }
    // A shared namespace is used only where SPURFIX_PRIVATE_MOUNTS is set in the environment.
    if (!ownNamespace && std::getenv("SPURFIX_PRIVATE_MOUNTS") == nullptr) {
        return;
    }
    // The mount point's device before mounting; a different st_dev under it later shows the FUSE
    // mount is up.
    struct stat before {};
    stat(mountPoint.c_str(), &before);
    const std::string secondsText = std::to_string(seconds);
    daemon_ = fork();
    // In the child, the environment carries the settings slow_fuse reads; -f keeps it in the
    // foreground, so daemon_ is the serving process, and _exit(127) ends the child if execl fails.
    if (daemon_ == 0) {
        setenv("SLOW_FUSE_SECONDS", secondsText.c_str(), 1);
        setenv("SLOW_FUSE_MARKER", marker.c_str(), 1);
        if (onlyClosed) {
            setenv("SLOW_FUSE_ONLY_CLOSED", "1", 1);
        }
        if (!hold.empty()) {
            setenv("SLOW_FUSE_HOLD", hold.c_str(), 1);
        }
        execl(SPURFIX_SLOW_FUSE, SPURFIX_SLOW_FUSE, "-f", "-o", "max_threads=8", mountPoint.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    mounted_ =
        daemon_ > 0 && WaitFor([&] {
            struct stat now {};
            return stat((mountPoint + "/offen").c_str(), &now) == 0 && now.st_dev != before.st_dev;
        });
}

MountedMedium::~MountedMedium() {
    end();
}

void MountedMedium::end() {
    if (daemon_ > 0) {
        kill(daemon_, SIGKILL);
        waitpid(daemon_, nullptr, 0);
        daemon_ = -1;
        // A lazy detach, so the unmount goes ahead even while something still holds the mount.
        umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

}  // namespace spurfix::test
