// The workers share what they read through a state of their own, held by each of them:
// a stop does not wait for a worker whose file takes long to read (a slow medium may
// answer one read after 20 s). The stop lets them go; each ends after its file, touching
// neither the list nor the progress again.
#include "tags/song_reading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace spurfix::tags {

namespace {

// How often the waiting thread looks at the stop.
constexpr auto kStopLook = std::chrono::milliseconds(10);

struct SharedReading {
    std::mutex mutex;
    std::condition_variable finished;
    // Set by the stop: the workers no longer touch the list, the table or the progress.
    bool released = false;
    // A worker saw the stop before it began a file.
    bool stopSeen = false;
    size_t next = 0;
    uint64_t done = 0;
    size_t running = 0;
    std::vector<SongInfo> songs;
    // Seen by a frame count within a file.
    std::atomic<bool> stop{false};
};

}  // namespace

SongReading ReadSongs(const ScanList& scanList, const std::vector<uint32_t>& songLines,
                      SongParts parts, Progress& progress) {
    const size_t count = songLines.size();
    progress.report(0, count);
    auto shared = std::make_shared<SharedReading>();
    shared->songs.resize(count);

    // Files are handed out one by one: their reading times differ by orders of magnitude
    // (a frame count reads the whole file), so fixed shares would leave cores idle.
    auto work = [shared, &scanList, &songLines, &progress, parts, count] {
        std::string path;
        while (true) {
            size_t i = 0;
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->released || shared->next >= count) {
                    break;
                }
                // No file is begun once the stop is asked for.
                if (progress.stopRequested()) {
                    shared->stopSeen = true;
                    break;
                }
                i = shared->next++;
                path.assign(scanList[songLines[i]]);
            }
            SongInfo song = ReadSongFile(path, parts, &shared->stop);
            const std::lock_guard lock(shared->mutex);
            if (shared->released) {
                break;
            }
            shared->songs[i] = std::move(song);
            progress.report(++shared->done, count);
        }
        const std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->finished.notify_all();
    };
    const size_t threads =
        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(count, 1));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    {
        const std::lock_guard lock(shared->mutex);
        shared->running = threads;
    }
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }

    std::unique_lock lock(shared->mutex);
    while (shared->running > 0) {
        if (shared->stopSeen || progress.stopRequested()) {
            shared->released = true;
            shared->stop.store(true, std::memory_order_relaxed);
            lock.unlock();
            for (std::thread& worker : workers) {
                worker.detach();
            }
            return {};
        }
        shared->finished.wait_for(lock, kStopLook);
    }
    const bool stopped = shared->stopSeen;
    lock.unlock();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (stopped) {
        return {};
    }
    SongReading reading;
    reading.table.songs = std::move(shared->songs);
    reading.table.lines = songLines;
    reading.complete = true;
    return reading;
}

}  // namespace spurfix::tags
