#include "tags/player_check.h"

#include <attachedpictureframe.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mpegfile.h>

#include <algorithm>
#include <string_view>

#include "tags/mpeg_frames.h"

namespace spurfix::tags {

namespace {

// Enough of the audio for the first seconds at any bit rate, and little enough that the
// check costs no second pass over the file.
constexpr size_t kSurveyedBytes = 64 * 1024;
// Every frame within them is looked at: a quiet intro of a variable bit rate is a run of
// the lowest rate, and 64 KB hold some 15 s of it.
constexpr int kMostStackedTags = 16;
constexpr uint64_t kLargestFatFile = (uint64_t{4} << 30) - 1;

bool StartsWith(std::string_view bytes, std::string_view start, size_t at = 0) {
    return bytes.size() >= at + start.size() && bytes.compare(at, start.size(), start) == 0;
}

// The container or codec that the first bytes of the audio announce; Mp3 where they
// announce none, to be looked at as MPEG frames.
AudioContent Announced(std::string_view bytes) {
    if (StartsWith(bytes, "fLaC")) {
        return AudioContent::Flac;
    }
    if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WAVE", 8)) {
        return AudioContent::Wav;
    }
    if (StartsWith(bytes, "OggS")) {
        return AudioContent::Ogg;
    }
    if (StartsWith(bytes, "ftyp", 4)) {
        return AudioContent::Mp4;
    }
    if (StartsWith(bytes, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) {
        return AudioContent::Wma;
    }
    // ADTS: a frame sync like MPEG audio's, but with the layer bits zero.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        (static_cast<unsigned char>(bytes[1]) & 0xF6) == 0xF0) {
        return AudioContent::Aac;
    }
    return AudioContent::Mp3;
}

void CheckTags(TagLib::MPEG::File& mpeg, SongCheck& check) {
    if (mpeg.hasID3v2Tag()) {
        TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag();
        const unsigned int version = tag->header()->majorVersion();
        check.stumbles |= version == 2 ? kId3v22 : version == 4 ? kId3v24 : 0;
        for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
            if (const auto* picture =
                    dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
                check.largestPicture = std::max(check.largestPicture, picture->picture().size());
            }
        }
        if (check.largestPicture > kLargestPlainPicture) {
            check.stumbles |= kLargePicture;
        }
    }
    if (mpeg.hasAPETag()) {
        check.stumbles |= kApeTag;
    }
}

}  // namespace

uint64_t Id3v2End(const ReadAt& readAt, uint64_t size) {
    uint64_t end = 0;
    // Encoders that add a tag to a tagged file may put one before the other.
    for (int tag = 0; tag < kMostStackedTags && end < size; ++tag) {
        const std::string_view head = readAt(end, 10);
        if (head.size() < 10 || !head.starts_with("ID3")) {
            break;
        }
        uint64_t tagSize = 0;
        bool synchsafe = true;
        for (size_t i = 6; i < 10; ++i) {
            const auto byte = static_cast<unsigned char>(head[i]);
            synchsafe = synchsafe && byte < 0x80;
            tagSize = tagSize << 7 | (byte & 0x7F);
        }
        if (!synchsafe) {
            break;  // no tag: a player looks for frames from here
        }
        const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
        end = std::min(size, end + 10 + tagSize + (footer ? 10 : 0));
    }
    return end;
}

SongCheck CheckSong(TagLib::File* file, const ReadAt& readAt, uint64_t size, bool namedMp3) {
    SongCheck check;
    if (size > kLargestFatFile) {
        check.stumbles |= kOver4GiB;
    }
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file);
    if (mpeg != nullptr && mpeg->isValid()) {
        CheckTags(*mpeg, check);
    }
    if (!namedMp3) {
        return check;
    }
    const std::string_view audio = readAt(Id3v2End(readAt, size), kSurveyedBytes);
    check.content = Announced(audio);
    if (check.content == AudioContent::Mp3) {
        const FrameSurvey survey = SurveyMpegFrames(audio);
        check.sampleRate = static_cast<uint32_t>(survey.sampleRate);
        if (survey.frames == 0) {
            check.content = AudioContent::NoAudio;
        } else if (survey.layer != 3) {
            check.content = survey.layer == 1 ? AudioContent::MpegLayer1 : AudioContent::MpegLayer2;
        } else {
            if (survey.sampleRate < 32000) {
                check.stumbles |= kUnusualSampleRate;
            }
            if (survey.bitRatesDiffer && !survey.vbrHeader) {
                check.stumbles |= kVbrWithoutHeader;
            }
        }
    }
    if (check.content != AudioContent::Mp3) {
        // What TagLib found reading another format as MP3 is no tag a player meets.
        check.stumbles = (check.stumbles & kOver4GiB) | kNotMp3;
        check.largestPicture = 0;
    }
    return check;
}

}  // namespace spurfix::tags
