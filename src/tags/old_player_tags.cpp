/*
 * Builds the tags for a copy of an MP3 meant for older players, reading the source only through
 * one descriptor that the TagLib stream, `readAt` and a one-byte probe all share. The song is
 * first checked to be MP3; then TagLib's tags from any kind of tag are copied into a fresh ID3v2
 * tag with the given title and the ID3v2 pictures, shrunk where too large. That tag is rendered as
 * ID3v2.3 for the head, and copied again into an ID3v1 tag with Latin-1 texts for the tail. Last,
 * the audio span is found between the leading ID3v2 tags and the trailing ID3v1 and APE tags.
 */
#include "tags/old_player_tags.h"

#include <attachedpictureframe.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tag.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unicode/utrans.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/song_check.h"
#include "tags/player_check.h"
#include "tags/song_streams.h"

namespace spurfix::tags {

namespace {

// An APE tag larger than this is taken for none (and left with the audio).
constexpr uint64_t kLargestApeTag = 16 << 20;

// Owns a read-only descriptor for one scope and closes it once; it cannot be copied, so no second
// close can happen. O_NONBLOCK keeps the open of a named pipe from waiting, and the S_ISREG check
// then turns such a file away.
class OpenFile {
  public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
};

// Reads the unsigned little-endian 32-bit number at `at`, starting from the highest byte: the
// bytes 01 00 00 00 give 1. The caller keeps `at + 4` within `bytes`.
uint32_t LittleEndian(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whether the APE tag whose footer lies just before `end` is whole as its footer says:
// its header (where it has one) in place, and its items filling exactly the room up to
// the footer. A footer that lies about its size must not cut audio away.
bool WholeApeTag(const ReadAt& readAt, uint64_t start, uint64_t end, std::string_view footer,
                 uint64_t& tagStart) {
    // The footer holds the size at 12, the item count at 16 and the flags at 20; bit 31 of the
    // flags marks a 32-byte header before the items.
    const uint64_t size = LittleEndian(footer, 12);  // the items and the footer
    const uint32_t count = LittleEndian(footer, 16);
    const bool withHeader = (LittleEndian(footer, 20) & 0x80000000U) != 0;
    const uint64_t whole = size + (withHeader ? 32 : 0);
    // A size below 32 cannot hold the footer itself. `whole > end - start` would reach into the
    // leading ID3v2 tags; for example, a size of 1000 with a header needs 1032 bytes before `end`.
    if (size < 32 || size > kLargestApeTag || whole > end - start) {
        return false;
    }
    tagStart = end - whole;
    if (withHeader && !readAt(tagStart, 8).starts_with("APETAGEX")) {
        return false;
    }
    // The items lie between the header and the footer, `size - 32` bytes from `end - size`; a
    // short read means the file holds less than the footer claims.
    const std::string items(readAt(end - size, static_cast<size_t>(size - 32)));
    if (items.size() != size - 32) {
        return false;
    }
    size_t at = 0;
    // Each item is a 4-byte value size, 4 flag bytes that are skipped, a NUL-ended printable ASCII
    // key of 2 to 255 bytes, and then the value.
    for (uint32_t item = 0; item < count; ++item) {
        if (at + 8 > items.size()) {
            return false;
        }
        const uint64_t valueSize = LittleEndian(items, at);
        at += 8;
        const size_t keyEnd = items.find('\0', at);
        if (keyEnd == std::string::npos || keyEnd - at < 2 || keyEnd - at > 255) {
            return false;
        }
        for (size_t k = at; k < keyEnd; ++k) {
            if (items[k] < 0x20 || items[k] > 0x7E) {
                return false;
            }
        }
        at = keyEnd + 1;
        // Measuring against the room left keeps `at` from ever passing `items.size()`.
        if (valueSize > items.size() - at) {
            return false;
        }
        at += static_cast<size_t>(valueSize);
    }
    // The items must fill their room exactly, so leftover bytes or a count too small both reject
    // the tag.
    return at == items.size();
}

// Where the audio ends: before an ID3v1 tag at the end and a whole APE tag before it.
uint64_t AudioEnd(const ReadAt& readAt, uint64_t size, uint64_t start) {
    uint64_t end = size;
    // ID3v1 is looked for first because an APE tag sits before it. For example, with size 5000 and
    // start 1000, the ID3v1 tag moves `end` to 4872, and an APE footer is then sought at 4840.
    if (end >= start + 128 && readAt(end - 128, 3) == "TAG") {
        end -= 128;
    }
    if (end >= start + 32) {
        const std::string footer(readAt(end - 32, 32));
        uint64_t tagStart = 0;
        if (footer.size() == 32 && footer.starts_with("APETAGEX") &&
            WholeApeTag(readAt, start, end, footer, tagStart)) {
            end = tagStart;
        }
    }
    return end;
}

// A text as ID3v1 holds it: Latin-1. What lies beyond is spelt in Latin letters where a
// script has them (Greek, Cyrillic), or as its nearest ASCII (dashes, quotes); what has no
// such spelling goes.
TagLib::String Latin1(const TagLib::String& text) {
    if (text.isLatin1()) {
        return text;
    }
    // Each thread opens its own transliterator once. Where ICU fails to open it, the pointer stays
    // null and non-Latin-1 characters are simply dropped.
    thread_local const std::unique_ptr<UTransliterator, void (*)(UTransliterator*)> spelling(
        [] {
            UErrorCode status = U_ZERO_ERROR;
            UTransliterator* made = utrans_openU(u"Any-Latin; Latin-ASCII", -1, UTRANS_FORWARD,
                                                 nullptr, 0, nullptr, &status);
            return U_SUCCESS(status) ? made : nullptr;
        }(),
        [](UTransliterator* made) {
            if (made != nullptr) {
                utrans_close(made);
            }
        });
    std::wstring latin;
    std::u16string beyond;
    // Spells a whole run of non-Latin-1 characters at once, so the transliteration sees the run
    // together. It keeps only code units up to 0xFF, and a failed run (one that needs more than
    // 4×+16 units) leaves nothing.
    const auto spell = [&] {
        if (beyond.empty()) {
            return;
        }
        std::u16string spelt = beyond;
        if (spelling) {
            int32_t length = static_cast<int32_t>(spelt.size());
            int32_t limit = length;
            spelt.resize(spelt.size() * 4 + 16);
            UErrorCode status = U_ZERO_ERROR;
            utrans_transUChars(spelling.get(), spelt.data(), &length,
                               static_cast<int32_t>(spelt.size()), 0, &limit, &status);
            spelt.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
        }
        for (const char16_t c : spelt) {
            if (c <= 0xFF) {
                latin.push_back(static_cast<wchar_t>(c));
            }
        }
        beyond.clear();
    };
    // A wchar_t above 0xFFFF becomes a UTF-16 surrogate pair: U+1F600 gives 0xD800+0x3D=0xD83D and
    // 0xDC00+0x200=0xDE00.
    for (const wchar_t c : text.toWString()) {
        if (c <= 0xFF) {
            spell();
            latin.push_back(c);
        } else if (c <= 0xFFFF) {
            beyond.push_back(static_cast<char16_t>(c));
        } else {
            beyond.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            beyond.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    // Spells the run that may end the text.
    spell();
    return TagLib::String(latin);
}

bool IsUtf8(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT sets `c` negative on an ill-formed sequence; an empty text counts as UTF-8.
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

RetaggedSong RetagForOldPlayers(const std::string& path, std::string_view title,
                                const ShrinkPicture& shrink) {
    RetaggedSong song;
    const OpenFile file(path);
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // Returns with `retagged` false and `mp3` true, so the caller copies the file unchanged.
        return song;  // the copy reads it itself and says what failed
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    BoundedFileStream stream(file.fd(), static_cast<long>(status.st_size), path);
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    const ReadAt readAt = FileBytes(file.fd());
    // A file that cannot be read is copied as it is, and the copy says what failed.
    char probe = 0;
    // pread leaves the file position alone, which the stream may rely on.
    if (::pread(file.fd(), &probe, 1, 0) < 0) {
        return song;
    }
    // Passing true makes the check look at the bytes past the ID3v2 tags, which is how another
    // format hidden behind an .mp3 name is caught.
    if ((CheckSong(&mpeg, readAt, size, true).stumbles & kNotMp3) != 0) {
        song.mp3 = false;
        return song;
    }

    TagLib::ID3v2::Tag tag;
    if (mpeg.isValid()) {
        // Overwriting copies the basic fields TagLib merges from whatever tags the file has.
        TagLib::Tag::duplicate(mpeg.tag(), &tag, true);
    }
    tag.setTitle(TagLib::String(std::string(title),
                                IsUtf8(title) ? TagLib::String::UTF8 : TagLib::String::Latin1));
    if (mpeg.isValid() && mpeg.hasID3v2Tag()) {
        // Pictures come from the ID3v2 tag only. A picture too large is shrunk to JPEG, and one
        // that shrinks to nothing or stays too large is dropped; `tag` owns each added frame.
        for (const TagLib::ID3v2::Frame* frame : mpeg.ID3v2Tag()->frameList("APIC")) {
            const auto* source = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (source == nullptr) {
                continue;
            }
            const TagLib::ByteVector& bytes = source->picture();
            TagLib::ByteVector kept = bytes;
            TagLib::String mimeType = source->mimeType();
            if (bytes.size() > kLargestPlainPicture) {
                const std::string smaller = shrink(std::string_view(bytes.data(), bytes.size()));
                if (smaller.empty() || smaller.size() > kLargestPlainPicture) {
                    continue;
                }
                kept =
                    TagLib::ByteVector(smaller.data(), static_cast<unsigned int>(smaller.size()));
                mimeType = "image/jpeg";
            }
            auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
            picture->setMimeType(mimeType);
            picture->setType(source->type());
            picture->setDescription(source->description());
            picture->setPicture(kept);
            tag.addFrame(picture);
        }
    }
    const TagLib::ByteVector head = tag.render(TagLib::ID3v2::v3);
    TagLib::ID3v1::Tag oldest;
    TagLib::Tag::duplicate(&tag, &oldest, true);
    // ID3v1 holds Latin-1, so the copied texts are spelt again through Latin1.
    oldest.setTitle(Latin1(tag.title()));
    oldest.setArtist(Latin1(tag.artist()));
    oldest.setAlbum(Latin1(tag.album()));
    oldest.setComment(Latin1(tag.comment()));
    const TagLib::ByteVector tail = oldest.render();

    song.audioStart = Id3v2End(readAt, size);
    // Neither step of AudioEnd moves `end` below `audioStart`, so the length cannot underflow.
    song.audioLength = AudioEnd(readAt, size, song.audioStart) - song.audioStart;
    song.head.assign(head.data(), head.size());
    song.tail.assign(tail.data(), tail.size());
    song.retagged = true;
    return song;
}

}  // namespace spurfix::tags
