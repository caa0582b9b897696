/*
 * Turns the stumble bits of a SongCheck into German text. StumbleReasons makes one sentence per
 * set bit for a tooltip. CountStumbles adds one song's bits to per-kind counters, and
 * StumbleSummary joins the nonzero counters into one hint line. Helpers format the values a reason
 * quotes: the found format's name, a sample rate in kHz with a decimal comma, and a picture size
 * in KB or MB. Index k of the counters and of kPhrases stands for bit 1 << k of Stumble, so both
 * must follow the enum's order.
 */
#include "engine/song_check.h"

#include <cstdio>

namespace spurfix {

namespace {

// Mp3 and NoAudio give an empty name; StumbleReasons gives NoAudio a sentence of its own that
// names no format.
std::string ContentName(AudioContent content) {
    switch (content) {
        case AudioContent::MpegLayer1:
            return "MPEG Layer I";
        case AudioContent::MpegLayer2:
            return "MPEG Layer II";
        case AudioContent::Aac:
            return "AAC";
        case AudioContent::Flac:
            return "FLAC";
        case AudioContent::Wav:
            return "WAV";
        case AudioContent::Ogg:
            return "Ogg";
        case AudioContent::Mp4:
            return "MP4/AAC";
        case AudioContent::Wma:
            return "WMA";
        case AudioContent::Mp3:
        case AudioContent::NoAudio:
            break;
    }
    return {};
}

// "22,05" for 22050 Hz, "8" for 8000 Hz.
std::string KiloHertz(uint32_t hertz) {
    std::string text = std::to_string(hertz / 1000);
    if (uint32_t rest = hertz % 1000; rest != 0) {
        // Adding 1000 and dropping the leading digit pads the remainder to three digits. For
        // 22050, rest is 50, "1050" becomes "050", and trimming the zeros leaves "05", so the
        // result is "22,05". The trim loop stops at a nonzero digit, which exists because rest is
        // not 0.
        std::string decimals = std::to_string(1000 + rest).substr(1);
        while (decimals.back() == '0') {
            decimals.pop_back();
        }
        text += "," + decimals;
    }
    return text;
}

// "1,2 MB" or "350 KB", as a person reads a size.
std::string SizeText(uint32_t bytes) {
    if (bytes < 1024 * 1024) {
        return std::to_string((bytes + 1023) / 1024) + " KB";  // 200 KB and a byte: 201 KB
    }
    char text[32];
    // One decimal of binary megabytes: 1258291 bytes gives "1.2 MB", and the loop below turns the
    // point into the German decimal comma, "1,2 MB".
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    std::string result = text;
    for (char& c : result) {
        c = c == '.' ? ',' : c;
    }
    return result;
}

// A reason in a sum: what one song has, what several have.
struct SummaryPhrase {
    const char* one;
    const char* several;
};
// Row k holds the phrases for bit 1 << k, read by StumbleSummary with the count's own singular or
// plural.
constexpr SummaryPhrase kPhrases[kStumbleKinds] = {
    {"ist keine MP3-Datei", "sind keine MP3-Dateien"},
    {"hat eine ungewöhnliche Abtastrate", "haben ungewöhnliche Abtastraten"},
    {"hat variable Bitrate ohne VBR-Kopf", "haben variable Bitrate ohne VBR-Kopf"},
    {"hat ein ID3v2.2-Tag", "haben ID3v2.2-Tags"},
    {"hat ein ID3v2.4-Tag", "haben ID3v2.4-Tags"},
    {"hat ein APE-Tag", "haben APE-Tags"},
    {"hat ein großes eingebettetes Bild", "haben große eingebettete Bilder"},
    {"ist mindestens 4 GiB groß", "sind mindestens 4 GiB groß"},
    {"ist keine gewöhnliche Datei", "sind keine gewöhnlichen Dateien"},
    {"ist nicht lesbar", "sind nicht lesbar"},
};

}  // namespace

std::vector<std::string> StumbleReasons(const SongCheck& check) {
    std::vector<std::string> reasons;
    // Tests a single Stumble bit of the check.
    const auto has = [&](Stumble stumble) { return (check.stumbles & stumble) != 0; };
    if (has(kNotMp3)) {
        // NoAudio has no format name to quote, so it gets a sentence without one.
        reasons.push_back(check.content == AudioContent::NoAudio
                              ? "Keine MP3-Datei: Sie enthält keine MPEG-Audiodaten."
                              : "Keine MP3-Datei: Sie enthält " + ContentName(check.content) +
                                    "; manche Spieler geben nur Rauschen wieder.");
    }
    if (has(kUnusualSampleRate)) {
        reasons.push_back("Abtastrate " + KiloHertz(check.sampleRate) +
                          " kHz: Viele Spieler spielen nur 32, 44,1 und 48 kHz.");
    }
    if (has(kVbrWithoutHeader)) {
        reasons.push_back(
            "Variable Bitrate ohne VBR-Kopf (Xing/VBRI): Spieler zeigen falsche Zeiten, "
            "Vor- und Zurückspulen misslingt.");
    }
    if (has(kId3v22)) {
        reasons.push_back("ID3v2.2-Tag: Ältere Spieler zeigen keinen Titel.");
    }
    if (has(kId3v24)) {
        reasons.push_back("ID3v2.4-Tag: Ältere Spieler zeigen keinen Titel.");
    }
    if (has(kApeTag)) {
        reasons.push_back("APE-Tag: Manche Spieler zeigen keinen Titel oder knacken am Ende.");
    }
    if (has(kLargePicture)) {
        reasons.push_back("Eingebettetes Bild mit " + SizeText(check.largestPicture) +
                          ": Manche Spieler starten langsam oder gar nicht.");
    }
    if (has(kOver4GiB)) {
        reasons.push_back("Mindestens 4 GiB groß: Passt auf keinen Stick mit FAT.");
    }
    if (has(kNotRegular)) {
        reasons.push_back(
            "Keine gewöhnliche Datei (ein Gerät oder eine Pipe): Die Kopie und das CD-Abbild "
            "lehnen sie ab.");
    }
    if (has(kUnreadable)) {
        reasons.push_back("Die Datei ließ sich nicht lesen.");
    }
    return reasons;
}

void CountStumbles(const SongCheck& check, StumbleCounts& counts) {
    for (size_t kind = 0; kind < kStumbleKinds; ++kind) {
        // Shifting and masking adds 0 or 1 to each kind's counter. For example, stumbles 0b10001
        // adds one to counts[0] and one to counts[4].
        counts[kind] += (check.stumbles >> kind) & 1U;
    }
}

std::string StumbleSummary(const StumbleCounts& counts) {
    std::string summary;
    for (size_t kind = 0; kind < kStumbleKinds; ++kind) {
        const size_t count = counts[kind];
        if (count == 0) {
            continue;
        }
        // The first nonzero kind opens the line with "Lied" or "Lieder" as its subject, and later
        // kinds add only their count and phrase. Counts 3 at kind 0 and 5 at kind 4 give "3 Lieder
        // sind keine MP3-Dateien, 5 haben ID3v2.4-Tags". Singular or plural follows each kind's
        // own count.
        if (summary.empty()) {
            summary = std::to_string(count) + (count == 1 ? " Lied " : " Lieder ");
        } else {
            summary += ", " + std::to_string(count) + " ";
        }
        summary += count == 1 ? kPhrases[kind].one : kPhrases[kind].several;
    }
    return summary;
}

}  // namespace spurfix
