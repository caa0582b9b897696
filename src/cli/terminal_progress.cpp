/*
 * Draws a one-line progress display on standard error while the job works. A drawer thread runs
 * only when standard error is a terminal; it wakes every 100 ms under the mutex and redraws the
 * current step. Workers publish their counts through atomics without taking the lock. begin
 * switches to a new step, and end closes a drawn line with a newline. stopRequested passes on the
 * flag set by the signal handler.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/stop_signals.h"
#include "export/numbered_copy.h"

namespace spurfix::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// German digit groups: 1.234.567.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, '.');
    }
    return digits;
}

}  // namespace

TerminalProgress::TerminalProgress() : toTerminal_(isatty(STDERR_FILENO) == 1) {
    if (toTerminal_) {
        drawer_ = std::thread([this] { drawLoop(); });
    }
}

// end runs first so the last line is finished. ending_ is set under the lock before the notify, so
// the drawer cannot miss it, and only then is the thread joined.
TerminalProgress::~TerminalProgress() {
    end();
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (drawer_.joinable()) {
        drawer_.join();
    }
}

void TerminalProgress::begin(std::string what, Kind kind) {
    // The previous step's line is closed first, so the new step begins on a fresh line.
    end();
    const std::lock_guard lock(mutex_);
    what_ = std::move(what);
    kind_ = kind;
    done_ = 0;
    total_ = 0;
    secondDone_ = 0;
    secondTotal_ = 0;
}

void TerminalProgress::end() {
    const std::lock_guard lock(mutex_);
    if (toTerminal_ && shown_) {
        draw();
        std::fputc('\n', stderr);
    }
    shown_ = false;
}

void TerminalProgress::report(uint64_t done, uint64_t total) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
}

void TerminalProgress::reportSecond(uint64_t done, uint64_t total) {
    secondDone_.store(done, std::memory_order_relaxed);
    secondTotal_.store(total, std::memory_order_relaxed);
}

bool TerminalProgress::stopRequested() const {
    return StopAsked();
}

void TerminalProgress::drawLoop() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        // The wait returns on a notify or on the timeout; ending_ is checked again in both cases.
        // No line is drawn before the first begin.
        wake_.wait_for(lock, kRedrawEvery);
        if (!ending_ && !what_.empty()) {
            draw();
            shown_ = true;
        }
    }
}

void TerminalProgress::draw() {
    const uint64_t done = done_.load(std::memory_order_relaxed);
    const uint64_t total = total_.load(std::memory_order_relaxed);
    std::string line = what_ + ": ";
    switch (kind_) {
        case Kind::Reading:
            line += Grouped(done) + " Dateien, " +
                    Grouped(secondDone_.load(std::memory_order_relaxed)) + " Verzeichnisse";
            break;
        case Kind::Work:
            if (const uint64_t files = secondTotal_.load(std::memory_order_relaxed); files > 0) {
                line += exporting::GermanSize(done) + " von " + exporting::GermanSize(total) +
                        ", Datei " +
                        Grouped(std::min(secondDone_.load(std::memory_order_relaxed) + 1, files)) +
                        " von " + Grouped(files);
            } else {
                line += Grouped(done) + " von " + Grouped(total);
            }
            break;
    }
    // The rest of a longer line before is wiped.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

}  // namespace spurfix::cli
