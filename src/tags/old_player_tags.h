#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace spurfix::tags {

// A song as a copy for older players writes it: a new ID3v2.3 tag (`head`), then
// `audioLength` bytes of the source's audio frames from `audioStart`, byte for byte, then
// an ID3v1 tag (`tail`); the source's own tags (ID3v2 of any version, APE, ID3v1) are left
// behind. One not retagged is copied as it is.
struct RetaggedSong {
    // False where the song's tags could not be read (the copy takes it as it is) or it
    // holds no MP3 (`mp3` says which).
    bool retagged = false;
    bool mp3 = true;
    std::string head;
    uint64_t audioStart = 0;
    uint64_t audioLength = 0;
    std::string tail;
    [[nodiscard]] uint64_t size() const { return head.size() + audioLength + tail.size(); }
};

// A picture made smaller (JPEG bytes), or "" where it is to be left out.
using ShrinkPicture = std::function<std::string(std::string_view picture)>;

// Reads the song at `path` (only reads it) and makes its new tags: `title` (the list's,
// UTF-8 or else Latin-1) as title, the other texts (artist, album, year, track, genre)
// from its tags of any kind, its pictures up to kLargestPlainPicture (engine/song_check.h)
// as they are and larger ones through `shrink`.
RetaggedSong RetagForOldPlayers(const std::string& path, std::string_view title,
                                const ShrinkPicture& shrink);

}  // namespace spurfix::tags
