#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "work/progress.h"

namespace spurfix::cli {

// Progress on one line of the terminal, when standard error is one (decided once): the
// work only stores its figures; a thread of its own redraws the line at most ten times a
// second, so that no work waits for the terminal. The stop is the user's Ctrl+C.
class TerminalProgress final : public Progress {
  public:
    // How a line is drawn from the figures: a reading's files and folders found, or
    // work's units done of all (bytes, with the files beside them, where it counts both).
    enum class Kind { Reading, Work };

    TerminalProgress();
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // A new piece of work, called `what` on its line; ends the line of the last one.
    void begin(std::string what, Kind kind);
    // Ends the line of the current piece, with its last figures.
    void end();

    void report(uint64_t done, uint64_t total) override;
    void reportSecond(uint64_t done, uint64_t total) override;
    [[nodiscard]] bool stopRequested() const override;

  private:
    void drawLoop();
    void draw();

    const bool toTerminal_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    bool shown_ = false;  // a line of the current piece stands on the terminal
    std::string what_;
    Kind kind_ = Kind::Work;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> secondDone_{0};
    std::atomic<uint64_t> secondTotal_{0};
    std::thread drawer_;
};

}  // namespace spurfix::cli
