#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "engine/song_info.h"

namespace spurfix::tags {

// Which parts of a song a reading fetches: the time may cost a pass over the whole
// file, so it is read only when it is shown; the check (what a player may stumble on)
// reads a little more of each file.
enum class SongParts {
    Tags,
    TagsAndTime,
    TagsAndCheck,
    TagsTimeAndCheck,
};
inline bool WithTime(SongParts parts) {
    return parts == SongParts::TagsAndTime || parts == SongParts::TagsTimeAndCheck;
}
inline bool WithCheck(SongParts parts) {
    return parts == SongParts::TagsAndCheck || parts == SongParts::TagsTimeAndCheck;
}
inline SongParts PartsOf(bool time, bool check) {
    return time ? (check ? SongParts::TagsTimeAndCheck : SongParts::TagsAndTime)
                : (check ? SongParts::TagsAndCheck : SongParts::Tags);
}

// The tags (ID3v1/v2, APE, Vorbis comments, FLAC, MP4, WMA and what else TagLib knows)
// and the playing time of the file at `path`. A file that cannot be read or whose tags
// are damaged gives empty texts and an unknown time. Only a bounded part of a
// large file is read for its tags, in bounded memory whatever its tags claim; a frame
// count for the time reads it whole and ends early, without a time, when `stop` is set.
SongInfo ReadSongFile(const std::string& path, SongParts parts,
                      const std::atomic<bool>* stop = nullptr);

// The same for a file's bytes held in memory (its check as for a file of that size); `extension`
// ("mp3", "flac", ...) picks the format as a file name would.
SongInfo ReadSongBytes(std::string_view bytes, std::string_view extension, SongParts parts);

}  // namespace spurfix::tags
