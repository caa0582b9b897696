#include "cli/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace spurfix::cli {

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Note(int signal) {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
}

}  // namespace

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes start again; the work looks at the stop itself.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool StopAsked() {
    return g_signal.load(std::memory_order_relaxed) != 0;
}

int StopSignal() {
    return g_signal.load();
}

}  // namespace spurfix::cli
