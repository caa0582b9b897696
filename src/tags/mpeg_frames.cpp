#include "tags/mpeg_frames.h"

#include <cstddef>
#include <cstdint>

namespace spurfix::tags {

namespace {

// MPEG-1, MPEG-2 and MPEG 2.5: their sample rates by the header's index.
constexpr long kSampleRates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bit rates in kbit/s by the header's index: MPEG-1 layers I, II, III; MPEG-2 and 2.5
// layer I; MPEG-2 and 2.5 layers II and III.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

struct Header {
    int version = 0;  // 0: MPEG-1, 1: MPEG-2, 2: MPEG 2.5
    int layer = 0;
    int bitRate = 0;  // kbit/s
    long sampleRate = 0;
    bool mono = false;
    size_t length = 0;  // of the whole frame, in bytes
};

// The header at `at`, or one with length 0 where there is none (a free bit rate, whose
// frame length a header does not tell, counts as none).
Header HeaderAt(std::string_view bytes, size_t at) {
    Header header;
    if (at + 4 > bytes.size()) {
        return header;
    }
    const auto byte = [&](size_t i) {
        return static_cast<unsigned>(static_cast<uint8_t>(bytes[at + i]));
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) {
        return header;
    }
    const unsigned versionBits = (byte(1) >> 3) & 3;
    const unsigned layerBits = (byte(1) >> 1) & 3;
    const unsigned rateIndex = byte(2) >> 4;
    const unsigned sampleIndex = (byte(2) >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 ||
        sampleIndex == 3) {
        return header;
    }
    header.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    header.layer = static_cast<int>(4 - layerBits);
    const int table = header.version == 0 ? header.layer - 1 : header.layer == 1 ? 3 : 4;
    header.bitRate = kBitRates[table][rateIndex];
    header.sampleRate = kSampleRates[header.version][sampleIndex];
    header.mono = (byte(3) >> 6) == 3;
    const size_t padding = (byte(2) >> 1) & 1;
    const auto bits = static_cast<size_t>(header.bitRate) * 1000;
    const auto rate = static_cast<size_t>(header.sampleRate);
    if (header.layer == 1) {
        header.length = (12 * bits / rate + padding) * 4;
    } else if (header.layer == 3 && header.version != 0) {
        header.length = 72 * bits / rate + padding;
    } else {
        header.length = 144 * bits / rate + padding;
    }
    return header;
}

bool SameKind(const Header& a, const Header& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// Where a Xing or Info header lies in a Layer III frame: after the side information.
size_t XingOffset(const Header& header) {
    if (header.version == 0) {
        return 4 + (header.mono ? 17 : 32);
    }
    return 4 + (header.mono ? 9 : 17);
}

}  // namespace

FrameSurvey SurveyMpegFrames(std::string_view bytes) {
    FrameSurvey survey;
    size_t at = 0;
    Header first;
    for (; at + 4 <= bytes.size(); ++at) {
        first = HeaderAt(bytes, at);
        if (first.length == 0) {
            continue;
        }
        const size_t next = at + first.length;
        const Header second = HeaderAt(bytes, next);
        if (next == bytes.size() || (second.length != 0 && SameKind(first, second))) {
            break;
        }
    }
    if (at + 4 > bytes.size()) {
        return survey;
    }
    survey.layer = first.layer;
    survey.sampleRate = first.sampleRate;
    const std::string_view frame = bytes.substr(at, first.length);
    const size_t xing = XingOffset(first);
    survey.vbrHeader = first.layer == 3 &&
                       ((frame.size() >= xing + 4 &&
                         (frame.substr(xing, 4) == "Xing" || frame.substr(xing, 4) == "Info")) ||
                        (frame.size() >= 40 && frame.substr(36, 4) == "VBRI"));
    // The frame with the header is no audio: the bit rates are those of the frames after it.
    if (survey.vbrHeader) {
        at += first.length;
    }
    int firstBitRate = 0;
    // Once two rates differ, the frames after tell nothing more.
    while (!survey.bitRatesDiffer) {
        const Header header = HeaderAt(bytes, at);
        if (header.length == 0 || !SameKind(header, first)) {
            break;
        }
        if (survey.frames++ == 0) {
            firstBitRate = header.bitRate;
        } else if (header.bitRate != firstBitRate) {
            survey.bitRatesDiffer = true;
        }
        at += header.length;
    }
    if (survey.frames == 0 && survey.vbrHeader) {
        survey.frames = 1;  // a header frame alone is still MPEG audio
    }
    return survey;
}

}  // namespace spurfix::tags
