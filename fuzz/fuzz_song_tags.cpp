// Damaged song files of every format: the first byte picks the format as a file's
// extension would, the rest are the file's bytes. Reading them must end, without a
// crash, with texts that are single bounded lines, a time that is known or -1, and a
// check whose reasons can be told (an MP3 name's content and frame headers looked at).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tags/song_file.h"

namespace {
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}
void CheckText(const std::string& text) {
    Check(text.size() <= 250);
    for (const char c : text) {
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
}
constexpr std::string_view kExtensions[] = {"mp3", "ogg", "flac", "m4a",  "wma", "ape",
                                            "mpc", "wav", "aiff", "opus", "wv",  "oga"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const spurfix::SongInfo song =
        spurfix::tags::ReadSongBytes(bytes, extension, spurfix::tags::SongParts::TagsTimeAndCheck);
    for (const std::string* text :
         {&song.title, &song.artist, &song.album, &song.year, &song.track}) {
        CheckText(*text);
    }
    Check(song.milliseconds >= -1);
    Check(song.check.stumbles < (1U << spurfix::kStumbleKinds));
    Check(spurfix::StumbleReasons(song.check).size() ==
          static_cast<size_t>(__builtin_popcount(song.check.stumbles)));
    return 0;
}
