#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace spurfix {

// What a song file really holds, where its name says MP3.
enum class AudioContent : uint8_t {
    Mp3,         // MPEG-1, -2 or -2.5 Layer III
    MpegLayer1,  // MPEG audio, but not Layer III
    MpegLayer2,
    Aac,
    Flac,
    Wav,
    Ogg,
    Mp4,
    Wma,
    NoAudio,  // no MPEG audio frames found, nor any other known format
};

// What car radios and portable players are known to stumble over, though a computer
// plays the file: one bit each, in the order the reasons are told.
enum Stumble : uint16_t {
    kNotMp3 = 1 << 0,             // another format under an ".mp3" name
    kUnusualSampleRate = 1 << 1,  // below 32 kHz (MPEG-2 and 2.5)
    kVbrWithoutHeader = 1 << 2,   // variable bit rate without a Xing or VBRI header
    kId3v22 = 1 << 3,             // tags older players cannot read
    kId3v24 = 1 << 4,
    kApeTag = 1 << 5,
    kLargePicture = 1 << 6,  // an embedded picture over kLargestPlainPicture
    kOver4GiB = 1 << 7,      // does not fit on FAT
    kNotRegular = 1 << 8,    // a pipe or a device: no copy takes it
    kUnreadable = 1 << 9,    // could not be opened or read
};
inline constexpr size_t kStumbleKinds = 10;

// Pictures up to this size players show without trouble; larger ones slow a start.
inline constexpr uint32_t kLargestPlainPicture = 200 * 1024;

// The check of one song, made while its tags are read.
struct SongCheck {
    uint16_t stumbles = 0;
    AudioContent content = AudioContent::Mp3;
    uint32_t sampleRate = 0;      // of its first MPEG frame; 0 where none was found
    uint32_t largestPicture = 0;  // bytes
};

// The reasons of a check in German, one sentence each, as a tooltip shows them.
std::vector<std::string> StumbleReasons(const SongCheck& check);

// How many songs of a list stumble for each reason, counted with CountStumbles.
using StumbleCounts = std::array<size_t, kStumbleKinds>;
void CountStumbles(const SongCheck& check, StumbleCounts& counts);

// The sum of the counts for a hint line ("3 Lieder sind keine MP3-Dateien, 5 haben
// ID3v2.4-Tags"), without full stop; "" where nothing was found.
std::string StumbleSummary(const StumbleCounts& counts);

}  // namespace spurfix
