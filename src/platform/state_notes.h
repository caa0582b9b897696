#pragma once

// Notes the program keeps in the user's state folder about writing that a kill could
// interrupt ($XDG_STATE_HOME/spurfix/KIND, or ~/.local/state/spurfix/KIND): each note a
// file of fields, every field ended by a zero byte.

#include <string>
#include <string_view>
#include <vector>

namespace spurfix::platform {

// The folder of the notes of one kind; empty where there is no state folder.
std::string StateNoteFolder(std::string_view kind);

// A new note of `kind`, made with its folders (mode 0700) and opened for appending; its
// path in `path`. -1 (and `path` empty) where it cannot be made.
int CreateStateNote(std::string_view kind, std::string& path);

// The fields of the note open at `fd`, read from its start.
std::vector<std::string> ReadNoteFields(int fd);

// The fields of the note at `path`; none where it cannot be read.
std::vector<std::string> ReadNoteFields(const std::string& path);

}  // namespace spurfix::platform
