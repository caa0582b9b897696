#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "work/progress.h"

namespace spurfix::test {

// A progress that keeps what the work reported, from any of its threads, and says stop
// once `stopWhen` (asked with the number of reports so far) says so, or after stop().
class RecordedProgress : public Progress {
  public:
    RecordedProgress() = default;
    explicit RecordedProgress(std::function<bool(uint64_t reports)> stopWhen)
        : stopWhen_(std::move(stopWhen)) {}

    void report(uint64_t done, uint64_t total) override {
        total_.store(total);
        uint64_t seen = highest_.load();
        while (done > seen && !highest_.compare_exchange_weak(seen, done)) {
        }
        last_.store(done);
        reports_.fetch_add(1);
    }
    void reportSecond(uint64_t done, uint64_t total) override {
        secondDone_.store(done);
        secondTotal_.store(total);
    }
    [[nodiscard]] bool stopRequested() const override {
        return stopped_.load() || (stopWhen_ && stopWhen_(reports_.load()));
    }
    void stop() { stopped_.store(true); }

    [[nodiscard]] uint64_t reports() const { return reports_.load(); }
    [[nodiscard]] uint64_t highest() const { return highest_.load(); }
    [[nodiscard]] uint64_t last() const { return last_.load(); }
    [[nodiscard]] uint64_t total() const { return total_.load(); }
    [[nodiscard]] uint64_t secondDone() const { return secondDone_.load(); }
    [[nodiscard]] uint64_t secondTotal() const { return secondTotal_.load(); }

  private:
    std::function<bool(uint64_t)> stopWhen_;
    std::atomic<bool> stopped_{false};
    std::atomic<uint64_t> reports_{0};
    std::atomic<uint64_t> highest_{0};
    std::atomic<uint64_t> last_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> secondDone_{0};
    std::atomic<uint64_t> secondTotal_{0};
};

}  // namespace spurfix::test

namespace spurfix::test {

// A progress whose reports and stop question go to functions of the test; either may
// be empty.
class CallbackProgress : public Progress {
  public:
    void report(uint64_t done, uint64_t total) override {
        if (onReport) {
            onReport(done, total);
        }
    }
    [[nodiscard]] bool stopRequested() const override { return onStopQuestion && onStopQuestion(); }

    std::function<void(uint64_t done, uint64_t total)> onReport;
    std::function<bool()> onStopQuestion;
};

}  // namespace spurfix::test
