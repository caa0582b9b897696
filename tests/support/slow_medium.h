#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace spurfix::test {

// Waits for a condition, up to a generous limit; false when it never came.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::seconds limit = std::chrono::seconds(30));

// The threads the process runs.
size_t ThreadCount();

// The tests' FUSE file system (slow_fuse.cpp) mounted at `mountPoint`, its slow listing
// taking `seconds`; `onlyClosed` leaves out the broken folder. With `ownNamespace`, a
// private mount namespace is made first (in a child process of a test); without, the
// process must run in one already. When it goes, the file system is stopped, which
// aborts whatever still waits for it, and unmounted. Where `hold` names a path, the
// medium holds no faulty folder, and the slow listing waits as long as that path exists
// (at most two minutes) instead of a number of seconds: a test decides when it ends.
class MountedMedium {
  public:
    MountedMedium(const std::string& mountPoint, int seconds, const std::string& marker,
                  bool ownNamespace, bool onlyClosed = false, const std::string& hold = {});
    ~MountedMedium();
    MountedMedium(const MountedMedium&) = delete;
    MountedMedium& operator=(const MountedMedium&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    void end();

  private:
    std::string mountPoint_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
};

}  // namespace spurfix::test
