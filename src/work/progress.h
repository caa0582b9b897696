#pragma once

#include <cstdint>
#include <exception>

namespace spurfix {

// How far long work has come, and whether its user wants it stopped: the one contract
// between every piece of long work (the reading, the song facts, the list, every output)
// and whoever waits for it, a window or a terminal.
//
// The work calls report() as it goes, never in a way that costs a system call per step:
// an implementation may be called from any of the work's threads, takes the figures as
// they come (they may arrive out of order from two threads) and shows them when it likes.
class Progress {
  public:
    virtual ~Progress() = default;
    // `done` of `total` units of the work (lines, songs, bytes, or the files a reading
    // found); `total` 0 where it is not known yet.
    virtual void report(uint64_t done, uint64_t total) = 0;
    // A second count beside the first, where the work keeps one: a copy's files beside
    // its bytes, a reading's folders beside its files.
    virtual void reportSecond(uint64_t done, uint64_t total) {
        static_cast<void>(done);
        static_cast<void>(total);
    }
    // Whether the work is to end now. Asked often and from any of the work's threads, so
    // it must be cheap (an atomic load, not a system call).
    [[nodiscard]] virtual bool stopRequested() const = 0;
};

// Thrown out of work that was asked to stop. What the work made is taken back: an output
// leaves its target as it was, a list build keeps nothing. Not an error to show.
class Stopped : public std::exception {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "Abgebrochen"; }
};

// Work nobody watches: it is never stopped.
class Unwatched final : public Progress {
  public:
    void report(uint64_t, uint64_t) override {}
    [[nodiscard]] bool stopRequested() const override { return false; }
};

// Throws Stopped where the work is to end.
inline void ThrowIfStopped(const Progress& progress) {
    if (progress.stopRequested()) {
        throw Stopped();
    }
}

}  // namespace spurfix
