#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_list.h"
#include "work/progress.h"

namespace spurfix {

// The folders a reading enters, for a trace of them. Called on the walk's thread.
class WalkTrace {
  public:
    virtual ~WalkTrace() = default;
    // A folder is entered: its path, ending in "/", is one line of the trace.
    virtual void folderEntered(std::string_view folderPath) = 0;
    // The folder just entered (its path, ending in "/") exists but could not be read
    // completely: its line stays, its songs are missing from the reading.
    virtual void folderUnreadable(std::string_view folderPath) = 0;
};

struct WalkCounts {
    int32_t files = 0;
    int32_t folders = 0;
    int32_t unreadableFolders = 0;  // sub-folders whose songs are missing from the reading
    // The scan list's lines of entries that are no files a song can be read from (a fifo,
    // a device, a socket, or a link to one), ascending: listed, but marked and refused.
    std::vector<uint32_t> notFiles;
    // What other systems keep beside the files, left out of the reading: the Mac's
    // companions ("._" files with its signature, ".DS_Store", folders "__MACOSX") and
    // Windows's ("Thumbs.db", "desktop.ini").
    int32_t macCompanions = 0;
    int32_t windowsCompanions = 0;
};

// One complete reading of `sourcePath` (ending in "/") into `scanList`: depth first,
// every folder's line (ending in "/") before its contents, entries in the order the
// kernel delivers them, "." and ".." skipped. Links to folders are walked as folders;
// a folder that is one of its own ancestors, or cannot be listed, has no entries; a
// sub-folder that cannot be listed is counted and reported. The result never depends on
// the open-file limit.
// Progress: at every update the files found so far (report) and the folders
// (reportSecond), neither with a total. The stop is asked before every entry and about
// every 50 ms while the walk waits for a slow medium; it ends the reading within about
// 50 ms however slow the medium, keeping the lines read so far (nothing is thrown).
WalkCounts ReadSource(const std::string& sourcePath, ScanList& scanList, Progress& progress,
                      WalkTrace* trace = nullptr);

// Whether the progress check after an entry asks for an update at file count `files`.
[[nodiscard]] constexpr bool ProgressDue(int32_t files) {
    return ((files % 13) & (files % 17) & (files % 21)) == 0;
}

}  // namespace spurfix
