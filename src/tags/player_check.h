#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/song_check.h"

namespace TagLib {
class File;
}

namespace spurfix::tags {

// Reads up to `length` bytes of the song at `offset`; fewer at its end or on an error. What
// it gives stays valid until its next call.
using ReadAt = std::function<std::string_view(uint64_t offset, size_t length)>;

// What a player may stumble on in a song of `size` bytes whose tags TagLib has read into
// `file` (nullptr where it could not): its tag versions and pictures from TagLib, and,
// where its name says MP3 (`namedMp3`), what its first bytes past the ID3v2 tag really
// hold and what the headers of its first frames say. Reads 64 KB at most beyond what
// TagLib read.
SongCheck CheckSong(TagLib::File* file, const ReadAt& readAt, uint64_t size, bool namedMp3);

// Where the audio of a song of `size` bytes begins: after the ID3v2 tags at its start
// (with their footers; a header whose size is no synchsafe number is no tag).
uint64_t Id3v2End(const ReadAt& readAt, uint64_t size);

}  // namespace spurfix::tags
