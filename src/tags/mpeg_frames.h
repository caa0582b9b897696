#pragma once

#include <string_view>

namespace spurfix::tags {

// What the first MPEG audio frames of some bytes say, read from their 4-byte headers as
// ISO 11172-3 and 13818-3 lay them out (and MPEG 2.5, their extension to 8-12 kHz).
struct FrameSurvey {
    int frames = 0;  // frames walked, up to the first of another bit rate
    int layer = 0;   // of the first: 1, 2 or 3
    long sampleRate = 0;
    bool bitRatesDiffer = false;
    // The first frame carries a Xing, Info or VBRI header, as encoders write for a
    // variable bit rate so that players know the length.
    bool vbrHeader = false;
};

// Walks the frames of `bytes` from the first one found (a header whose frame is followed
// by another of the same kind, or ends the bytes, so that a stray 0xFF in other data is
// not taken for a frame) until they end or a bit rate differs from the first.
FrameSurvey SurveyMpegFrames(std::string_view bytes);

}  // namespace spurfix::tags
