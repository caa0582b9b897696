#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "work/progress.h"

namespace spurfix::ui {

// How far a piece of background work has come, and whether the user pressed "Abbrechen".
// The work reports from its own thread; the window reads it.
class WorkProgress : public Progress {
  public:
    void report(uint64_t done, uint64_t total) override {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    [[nodiscard]] bool stopRequested() const override {
        return stopped_.load(std::memory_order_relaxed);
    }
    // A copy also counts its files; its `done` and `total` are bytes then.
    void reportSecond(uint64_t done, uint64_t total) override {
        secondTotal_.store(total, std::memory_order_relaxed);
        secondDone_.store(done, std::memory_order_relaxed);
    }
    [[nodiscard]] uint64_t secondDone() const {
        return secondDone_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] uint64_t secondTotal() const {
        return secondTotal_.load(std::memory_order_relaxed);
    }
    void stop() { stopped_.store(true, std::memory_order_relaxed); }
    [[nodiscard]] uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t total() const { return total_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> secondDone_{0};
    std::atomic<uint64_t> secondTotal_{0};
    std::atomic<bool> stopped_{false};
};

using BackgroundWork = std::function<void(WorkProgress&)>;

// The one way long work runs: on a thread of its own, while the window's thread goes on
// with its events; returns once the work has ended. `everyFrame` runs on the window's
// thread about every 16 ms meanwhile, and once more at the end. Where the application's
// loop ends meanwhile, `stop` is called and the work is waited for. What the work throws
// is thrown here.
void RunBesideWindow(const std::function<void()>& work, const std::function<void()>& everyFrame,
                     const std::function<void()>& stop);

// "Tags: 12.345 von 100.000": what is done, in German digit groups.
QString ProgressText(const QString& what, uint64_t done, uint64_t total);
// "Datei 12 von 300, noch etwa 2 min": the files of a copy and the time it still needs,
// judged from the bytes done in the `elapsedMs` since the first of them; the time only
// once bytes have moved for a few seconds.
QString FilesText(uint64_t filesDone, uint64_t filesTotal, uint64_t bytesDone, uint64_t bytesTotal,
                  int64_t elapsedMs);

}  // namespace spurfix::ui
