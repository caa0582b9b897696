#pragma once

// A numbered copy under way is noted in the user's state folder, entry by entry as it
// makes them, so that what a kill left of it (songs, the hidden part file, folders) is
// found and taken back by the next copy into that folder or by the next start of the
// window. The note is locked while its copy runs: another instance of the program never
// takes back a copy that still runs.

#include <string>
#include <vector>

#include "export/descriptor.h"

namespace spurfix::exporting {

class CopyNote {
  public:
    // Begins the note of a copy into `target` (absolute, links of its folder followed),
    // which the copy made itself where `targetMade`. Where the state folder cannot be
    // written there is no note, and a kill's leftovers stay.
    CopyNote(const std::string& target, bool targetMade);
    // The copy completed or was taken back: the note goes.
    ~CopyNote();
    CopyNote(const CopyNote&) = delete;
    CopyNote& operator=(const CopyNote&) = delete;

    // A folder made in the target; a file made there, its path below the target.
    void folderMade(const std::string& name);
    void fileMade(const std::string& path);

  private:
    void add(char kind, const std::string& text);

    std::string path_;
    Descriptor fd_;
};

// The target of a copy as its note names it: the folder above followed to its end.
std::string NotedTarget(const std::string& target);

// Takes back what interrupted copies into `target` left (only what they noted they made)
// and forgets their notes; whether there was any.
bool TakeBackInterruptedCopiesInto(const std::string& target);

// Takes back what every interrupted copy left; the targets they were writing into.
std::vector<std::string> TakeBackInterruptedCopies();

}  // namespace spurfix::exporting
