#pragma once

#include <cstdint>
#include <vector>

#include "engine/line_list.h"
#include "engine/song_info.h"
#include "tags/song_file.h"
#include "work/progress.h"

namespace spurfix::tags {

// Reads the songs whose full paths are the scan list's lines `songLines` (ascending) on
// as many worker threads as the machine has cores, reporting the songs read from each of
// them. A stop is answered at once, even while a file's read hangs on a slow medium (its
// worker finishes that read on its own, then ends); a stopped reading returns `complete`
// false and the table empty.
struct SongReading {
    SongInfoTable table;
    bool complete = false;
};
SongReading ReadSongs(const ScanList& scanList, const std::vector<uint32_t>& songLines,
                      SongParts parts, Progress& progress);

}  // namespace spurfix::tags
