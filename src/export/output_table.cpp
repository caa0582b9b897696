/*
 * Holds the one table of every output the program offers and looks entries up by kind, by key or
 * by file suffix. Each entry carries a factory that builds its Output from the chosen CopyOptions,
 * so callers create any output the same way. All lookups read kOutputs, so a new output needs only
 * a new entry there.
 */
#include "export/output_table.h"

#include <algorithm>
#include <array>

#include "export/iso/cd_image.h"
#include "export/pdf/cd_insert.h"
#include "export/playlist.h"
#include "export/text_list.h"

namespace spurfix::exporting {

namespace {

// Builds an output that takes no options. The CopyOptions are ignored, so every factory in the
// table keeps the same signature.
template <class T>
std::unique_ptr<Output> Make(CopyOptions) {
    return std::make_unique<T>();
}
template <class T>
std::unique_ptr<Output> MakeLaidOut(CopyOptions options) {
    return std::make_unique<T>(options);
}

// The copy's entry has no suffix or default file name because its target is a folder. Only the
// copy and the image are built with MakeLaidOut and so receive the chosen CopyOptions.
const std::array<OutputEntry, 5> kOutputs = {{
    {OutputKind::TextList,
     "txt",
     "als Textdatei",
     "OutputAsText",
     TargetKind::File,
     "txt",
     "spurfix.txt",
     "Textdatei (*.txt)",
     {},
     "Ausgabe",
     "Die Textdatei war schon vollständig geschrieben.",
     false,
     &Make<TextListOutput>},
    {OutputKind::Playlist,
     "m3u",
     "als Wiedergabeliste (M3U)",
     "OutputAsPlaylist",
     TargetKind::File,
     "m3u",
     "spurfix.m3u",
     "Wiedergabeliste (*.m3u)",
     {},
     "Ausgabe",
     "Die Wiedergabeliste war schon vollständig geschrieben.",
     false,
     &Make<PlaylistOutput>},
    {OutputKind::CdInsert,
     "pdf",
     "als CD-Einleger (PDF)",
     "OutputAsInsert",
     TargetKind::File,
     "pdf",
     "spurfix.pdf",
     "PDF-Dokument (*.pdf)",
     {},
     "Ausgabe",
     "Der CD-Einleger war schon vollständig geschrieben.",
     false,
     &Make<CdInsertOutput>},
    {OutputKind::NumberedCopy,
     "kopie",
     "als nummerierte Kopie (Ordner)",
     "OutputAsCopy",
     TargetKind::Folder,
     {},
     {},
     {},
     "Leeres oder neues Verzeichnis für die Kopie wählen",
     "Kopie",
     "Die Kopie war schon vollständig geschrieben.",
     true,
     &MakeLaidOut<NumberedCopyOutput>},
    {OutputKind::CdImage,
     "iso",
     "als CD-Abbild (ISO)",
     "OutputAsImage",
     TargetKind::File,
     "iso",
     "spurfix.iso",
     "CD-Abbild (*.iso)",
     {},
     "CD-Abbild",
     "Das Abbild war schon vollständig geschrieben.",
     true,
     &MakeLaidOut<CdImageOutput>},
}};

// The four-iterator std::equal also compares lengths, so "m3" does not match "m3u". Only A to Z
// are folded, and every other byte, UTF-8 included, must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

std::span<const OutputEntry> Outputs() {
    return kOutputs;
}

// The caller must pass a kind that has an entry in kOutputs, because the found entry is
// dereferenced without a check.
const OutputEntry& OutputOf(OutputKind kind) {
    return *std::find_if(kOutputs.begin(), kOutputs.end(),
                         [kind](const OutputEntry& entry) { return entry.kind == kind; });
}

const OutputEntry* OutputByKey(std::string_view key) {
    const auto found = std::find_if(kOutputs.begin(), kOutputs.end(),
                                    [key](const OutputEntry& entry) { return entry.key == key; });
    return found == kOutputs.end() ? nullptr : &*found;
}

const OutputEntry* OutputBySuffix(std::string_view suffix) {
    // No entry carries "m3u8", so that suffix is mapped to the playlist by hand before the table
    // search.
    if (SameIgnoringAsciiCase(suffix, "m3u8")) {
        return &OutputOf(OutputKind::Playlist);
    }
    // Entries without a suffix, like the copy's, are skipped, so an empty suffix finds nothing
    // instead of the folder output; "ISO" finds the image entry.
    const auto found = std::find_if(kOutputs.begin(), kOutputs.end(), [suffix](const auto& entry) {
        return !entry.suffix.empty() && SameIgnoringAsciiCase(entry.suffix, suffix);
    });
    return found == kOutputs.end() ? nullptr : &*found;
}

}  // namespace spurfix::exporting
