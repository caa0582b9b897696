#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "export/numbered_copy.h"
#include "export/output.h"

namespace spurfix::exporting {

enum class OutputKind : uint8_t { TextList, Playlist, CdInsert, NumberedCopy, CdImage };

// What an output writes to: one file, or a folder it fills.
enum class TargetKind : uint8_t { File, Folder };

// Everything the front ends know of an output: the output page, the save dialog and the
// command line all read it here. Texts are UTF-8.
struct OutputEntry {
    OutputKind kind;
    // The command line's name of it: --format txt.
    std::string_view key;
    // Its choice on the output page, and that control's name.
    std::string_view choice;
    std::string_view controlName;
    TargetKind target;
    // A file's suffix (without the dot), the name the save dialog proposes and its filter
    // as Qt writes it; a folder's caption of the folder dialog instead.
    std::string_view suffix;
    std::string_view proposedName;
    std::string_view filter;
    std::string_view folderCaption;
    // What the progress bar calls it while it is written.
    std::string_view workName;
    // What the user is told where "Abbrechen" came after the last byte was written.
    std::string_view completeBeforeStop;
    // Whether the layout of a copy ("mit Verzeichnissen", "alle Lieder in einem
    // Verzeichnis") applies to it.
    bool laidOut;
    // Makes it, with the layout and the preparation for older players where it takes them.
    std::unique_ptr<Output> (*make)(CopyOptions options);
};

// Every output, in the order the output page offers them.
std::span<const OutputEntry> Outputs();
const OutputEntry& OutputOf(OutputKind kind);
// The output a command-line key or a file's suffix names (case ignored for the suffix,
// "m3u8" for the playlist too); nullptr where none does.
const OutputEntry* OutputByKey(std::string_view key);
const OutputEntry* OutputBySuffix(std::string_view suffix);

}  // namespace spurfix::exporting
