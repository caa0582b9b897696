#include "tags/old_player_tags.h"

#include <attachedpictureframe.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tag.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/song_check.h"
#include "tags/player_check.h"
#include "tags/song_streams.h"

namespace spurfix::tags {

namespace {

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

uint32_t LittleEndian(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Where the audio ends: before an ID3v1 tag at the end and an APE tag before it.
uint64_t AudioEnd(const ReadAt& readAt, uint64_t size, uint64_t start) {
    uint64_t end = size;
    if (end >= start + 128 && readAt(end - 128, 3) == "TAG") {
        end -= 128;
    }
    if (end >= start + 32) {
        const std::string footer(readAt(end - 32, 32));
        if (footer.size() == 32 && footer.starts_with("APETAGEX")) {
            const uint64_t tagSize = LittleEndian(footer, 12);
            const bool withHeader = (LittleEndian(footer, 20) & 0x80000000U) != 0;
            const uint64_t whole = tagSize + (withHeader ? 32 : 0);
            if (whole <= end - start) {
                end -= whole;
            }
        }
    }
    return end;
}

// Where the audio begins: after an ID3v2 tag at the start, with its footer.
uint64_t AudioStart(const ReadAt& readAt, uint64_t size) {
    const std::string head(readAt(0, 10));
    if (head.size() < 10 || !head.starts_with("ID3")) {
        return 0;
    }
    uint64_t tagSize = 0;
    for (size_t i = 6; i < 10; ++i) {
        tagSize = tagSize << 7 | (static_cast<unsigned char>(head[i]) & 0x7F);
    }
    const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
    return std::min(size, 10 + tagSize + (footer ? 10 : 0));
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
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
        return song;  // the copy reads it itself and says what failed
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    BoundedFileStream stream(file.fd(), static_cast<long>(status.st_size), path);
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                            TagLib::AudioProperties::Fast);
    const ReadAt readAt = FileBytes(file.fd());
    if ((CheckSong(&mpeg, readAt, size, true).stumbles & kNotMp3) != 0) {
        song.mp3 = false;
        return song;
    }

    TagLib::ID3v2::Tag tag;
    if (mpeg.isValid()) {
        TagLib::Tag::duplicate(mpeg.tag(), &tag, true);
    }
    tag.setTitle(TagLib::String(std::string(title),
                                IsUtf8(title) ? TagLib::String::UTF8 : TagLib::String::Latin1));
    if (mpeg.isValid() && mpeg.hasID3v2Tag()) {
        for (const TagLib::ID3v2::Frame* frame : mpeg.ID3v2Tag()->frameList("APIC")) {
            const auto* source = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (source == nullptr) {
                continue;
            }
            const TagLib::ByteVector& bytes = source->picture();
            TagLib::ByteVector kept = bytes;
            TagLib::String mimeType = source->mimeType();
            if (bytes.size() > kLargestKeptPicture) {
                const std::string smaller = shrink(std::string_view(bytes.data(), bytes.size()));
                if (smaller.empty() || smaller.size() > kLargestKeptPicture) {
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
    const TagLib::ByteVector tail = oldest.render();

    song.audioStart = AudioStart(readAt, size);
    song.audioLength = AudioEnd(readAt, size, song.audioStart) - song.audioStart;
    song.head.assign(head.data(), head.size());
    song.tail.assign(tail.data(), tail.size());
    song.retagged = true;
    return song;
}

}  // namespace spurfix::tags
