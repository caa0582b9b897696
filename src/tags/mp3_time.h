#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace spurfix::tags {

// The exact playing time of the MPEG audio in a file, in milliseconds, from a count of all
// its frames (libmpg123's full scan); -1 where no frame is found or the count was stopped.
// This is what an MP3 without a VBR header needs: its first frame tells nothing about the
// others.

// Over bytes in memory.
int32_t ScannedMp3Milliseconds(std::string_view bytes);

// Over the opened file `fd`, read from its start in chunks of bounded size (memory stays
// small whatever the file's size); `stop` is looked at between chunks.
int32_t ScannedMp3Milliseconds(int fd, const std::atomic<bool>& stop);

}  // namespace spurfix::tags
