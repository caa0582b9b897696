#pragma once

#include <cstdint>
#include <string_view>

#include "engine/directory_walk.h"

namespace spurfix::test {

// What a test hears from a walk in one object: the folders entered, each progress update
// with both counts, and the stop it asks for.
class WalkListener : public Progress, public WalkTrace {
  public:
    void report(uint64_t files, uint64_t /*total*/) override { files_ = files; }
    void reportSecond(uint64_t folders, uint64_t /*total*/) override {
        showCounts(static_cast<int32_t>(files_), static_cast<int32_t>(folders));
    }
    [[nodiscard]] bool stopRequested() const override {
        return const_cast<WalkListener*>(this)->shouldStop();
    }
    void folderEntered(std::string_view /*folderPath*/) override {}
    void folderUnreadable(std::string_view /*folderPath*/) override {}

    // A progress update with the counts so far.
    virtual void showCounts(int32_t /*files*/, int32_t /*folders*/) {}
    // Asked before every entry, and about every 50 ms while the walk waits.
    virtual bool shouldStop() { return false; }

  private:
    uint64_t files_ = 0;
};

}  // namespace spurfix::test
