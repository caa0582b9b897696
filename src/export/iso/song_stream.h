#pragma once

// A song's file as libisofs reads it into the image. libisofs's own file streams fill a
// file that cannot be read with zeros and go on; this one notes the first failure, so
// that the image is not finished, and counts the songs read for the progress bar.
// libisofs asks for 2 KiB at a time; the song is read in large chunks, so that a medium
// that answers each read slowly is asked seldom.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <libisofs.h>

#include "export/old_players.h"

namespace spurfix::exporting {

// What the image's songs share while libisofs reads them on its own thread.
class SongReading {
  public:
    // What fail() is told when the song is no regular file (any more).
    static constexpr int kNotAFile = -1;
    // Notes a failure reading `path` (errno value, 0 where the file changed, or
    // kNotAFile); the first one is kept.
    void fail(const std::string& path, int error);
    [[nodiscard]] bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The file and errno value of the first failure; call once failed() is true.
    [[nodiscard]] std::string failedPath() const;
    [[nodiscard]] int failedError() const;

    // Set where the image is given up: songs are no longer read (a read in flight on a
    // slow medium ends on its own, and the next one is not begun).
    void release() { released_.store(true, std::memory_order_release); }
    [[nodiscard]] bool released() const { return released_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex mutex_;
    std::string failedPath_;
    int failedError_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<bool> released_{false};
};

// A new stream (one reference, which the file node takes) over `path`, of `size` bytes
// as found when the image was planned, or of `content` where it is not the whole file;
// `id` tells the songs apart.
IsoStream* NewSongStream(const std::string& path, off_t size, ino_t id, SongReading& reading,
                         const SongContent& content = {});

}  // namespace spurfix::exporting
