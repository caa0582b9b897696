#pragma once

#include <cstdint>
#include <string>

#include "engine/preview_list.h"
#include "engine/song_info.h"
#include "work/progress.h"

namespace spurfix::exporting {

// The finished list as every output takes it, with what it was made from.
struct ExportList {
    const PreviewList* lines = nullptr;
    // The folder that was read, absolute, ending in "/".
    std::string sourceFolder;
    // What the list is called on paper: the medium's label where a whole medium was read,
    // else the folder's name (UTF-8).
    std::string heading;
    // The songs' playing times where the list shows them, as it was built with them;
    // nullptr where it shows none. An output that puts a song's time apart from its title
    // takes it from here.
    const SongInfoTable* songTimes = nullptr;
};

// One way to put the list out: a text file, a playlist, a CD insert, a copy of the songs.
// Every output has this shape, so that every front end runs each the same way: on a
// worker thread, with its progress (units as the output counts them: lines or bytes; a
// copy's files as the second count) and a stop.
class Output {
  public:
    virtual ~Output() = default;
    // Writes the list to `target` (a file, or for a copy a folder). Throws EInOutError on a
    // failure and Stopped when stopped; either way the target's old content stays whole.
    // Returns a remark for the user where there is one to make, else "".
    virtual std::string write(const ExportList& list, const std::string& target,
                              Progress& progress) const = 0;
};

}  // namespace spurfix::exporting
