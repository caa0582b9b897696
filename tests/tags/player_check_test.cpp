// What a player may stumble on, found while a song's tags are read: files made here with
// ffmpeg (FLAC, WAV, AAC, MP4, Ogg, MPEG Layer II, MP3 at 22.05 and 8 kHz) and from MPEG
// frames of silence, tagged through TagLib or byte by byte; each must give exactly its
// reasons, a clean file none.
#include <apetag.h>
#include <attachedpictureframe.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/song_check.h"
#include "support/mp3_frames.h"
#include "support/temp_tree.h"
#include "tags/song_file.h"

namespace spurfix::tags {
namespace {

using test::ConstantRates;
using test::Mp3Audio;
using test::VariableRates;
using test::VbrHeader;

// Replaces the file with the bytes; an empty string gives an empty file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pink noise with a fixed seed, so each run makes the same audio. Without -f, ffmpeg picks the
// container from the extension. A failed ASSERT returns only from this helper, so the caller goes
// on.
void Ffmpeg(const std::string& path, const std::string& options) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=d=2:c=pink:a=0.3:seed=11 " +
        options + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// An ID3v2 tag with a title, in the version asked for, and pictures of these sizes.
void TagId3v2(const std::string& path, TagLib::ID3v2::Version version,
              std::initializer_list<unsigned> pictureSizes = {}) {
    // ID3v2Tag(true) makes the tag when the file has none yet.
    TagLib::MPEG::File file(path.c_str());
    ASSERT_TRUE(file.isValid()) << path;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setTitle("Titel");
    for (const unsigned size : pictureSizes) {
        // Each picture frame holds `size` bytes of 'p'; the tag takes ownership of it through
        // addFrame.
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setPicture(TagLib::ByteVector(size, 'p'));
        tag->addFrame(picture);
    }
    // StripOthers removes any other tag, so only the ID3v2 tag in `version` remains.
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version));
}

// ID3v2.2, which TagLib reads but no longer writes: its header and one title frame.
std::string Id3v22Title() {
    // The leading zero byte selects ISO-8859-1 text; TT2 then has a three-byte ID and a three-byte
    // size. Here the text is 12 bytes and the frame 6 + 12 = 18.
    const std::string text = std::string(1, '\0') + "Alter Titel";
    std::string frame = "TT2";
    frame += {'\0', '\0', static_cast<char>(text.size())};
    frame += text;
    std::string tag = "ID3";
    // Version 2, revision 0, no flags, then a four-byte size with only the last byte set. That is
    // valid only while the frame stays under 128 bytes. Here the tag is 10 + 18 = 28 bytes.
    tag += {'\x02', '\0', '\0', '\0', '\0', '\0', static_cast<char>(frame.size())};
    return tag + frame;
}

// One expected outcome: stumbles is the mask of k-flags, and reason is a fragment of the single
// reason told.
struct Case {
    const char* name;
    uint16_t stumbles;
    AudioContent content;
    const char* reason;  // a part of the first reason told; "" for none
};

class PlayerCheck : public ::testing::Test {
  protected:
    // Makes every file once for the suite in one shared tree that both tests read.
    static void SetUpTestSuite() {
        tree_ = new test::TempTree;
        const auto put = [](const char* name, const std::string& bytes) {
            WriteFile(tree_->path(name), bytes);
        };
        put("sauber-id3v23.mp3", Mp3Audio(ConstantRates(200), VbrHeader::None));
        // The 100 KiB picture must give no reason, while cover-1mb.mp3 with 1 MiB must name "1,0
        // MB".
        TagId3v2(tree_->path("sauber-id3v23.mp3"), TagLib::ID3v2::v3, {100 * 1024});
        put("id3v24.mp3", Mp3Audio(ConstantRates(200), VbrHeader::None));
        TagId3v2(tree_->path("id3v24.mp3"), TagLib::ID3v2::v4);
        // The ID3v2.2 bytes go straight before the audio, as TagLib writes no v2.2 tag.
        put("id3v22.mp3", Id3v22Title() + Mp3Audio(ConstantRates(200), VbrHeader::None));
        put("ape.mp3", Mp3Audio(ConstantRates(200), VbrHeader::None));
        {
            // The block destroys the TagLib file object before the next file is made.
            TagLib::MPEG::File file(tree_->path("ape.mp3").c_str());
            file.APETag(true)->setTitle("Titel");
            ASSERT_TRUE(file.save(TagLib::MPEG::File::APE));
        }
        put("cover-1mb.mp3", Mp3Audio(ConstantRates(200), VbrHeader::None));
        TagId3v2(tree_->path("cover-1mb.mp3"), TagLib::ID3v2::v3, {50 * 1024, 1024 * 1024});
        put("vbr-ohne-kopf.mp3", Mp3Audio(VariableRates(300), VbrHeader::None));
        put("vbr-xing.mp3", Mp3Audio(VariableRates(300), VbrHeader::Xing));
        // Seven seconds of the lowest rate, as a quiet intro, before the rate varies.
        std::vector<int> quietFirst = ConstantRates(300, 32);
        // The variable part follows the constant start, and the test expects kVbrWithoutHeader all
        // the same, so the check must look past the opening frames.
        for (const int rate : VariableRates(30)) {
            quietFirst.push_back(rate);
        }
        put("vbr-leise.mp3", Mp3Audio(quietFirst, VbrHeader::None));
        // Larger than what is read into memory at once: read from the file.
        put("gross-vbr-ohne-kopf.MP3", Mp3Audio(VariableRates(6000), VbrHeader::None));
        // Both an empty file and 5000 bytes of 'x' are expected as NoAudio with kNotMp3.
        put("leer.mp3", "");
        put("kein-audio.mp3", std::string(5000, 'x'));
        put("flac-umbenannt.flac", "");
        Ffmpeg(tree_->path("flac.flac"), "-c:a flac");
        // It is made under .flac so ffmpeg writes a FLAC container, then renamed so FLAC content
        // carries an .mp3 name; wav.mp3 below works the same way.
        ASSERT_EQ(rename(tree_->path("flac.flac").c_str(), tree_->path("flac.mp3").c_str()), 0);
        // This one keeps its .flac name and is expected to give no reason at all.
        Ffmpeg(tree_->path("flac-echt.flac"), "-c:a flac");
        Ffmpeg(tree_->path("wav.wav"), "-c:a pcm_s16le");
        ASSERT_EQ(rename(tree_->path("wav.wav").c_str(), tree_->path("wav.mp3").c_str()), 0);
        // These keep the .mp3 name, so -f names the container in place of the extension.
        Ffmpeg(tree_->path("aac.mp3"), "-c:a aac -f adts");
        Ffmpeg(tree_->path("m4a.mp3"), "-c:a aac -f mp4");
        Ffmpeg(tree_->path("ogg.mp3"), "-c:a libvorbis -f ogg");
        Ffmpeg(tree_->path("layer2.mp3"), "-c:a mp2 -f mp2");
        // At 44.1 kHz the LAME file is clean, while 22.05 and 8 kHz must each give
        // kUnusualSampleRate with the rate in the text.
        Ffmpeg(tree_->path("lame-44100.mp3"),
               "-c:a libmp3lame -ar 44100 -b:a 128k -id3v2_version 3");
        Ffmpeg(tree_->path("lame-22050.mp3"),
               "-c:a libmp3lame -ar 22050 -b:a 64k -id3v2_version 3");
        Ffmpeg(tree_->path("lame-8000.mp3"), "-c:a libmp3lame -ar 8000 -b:a 16k -id3v2_version 3");
        // Over what FAT holds, without the disk space: a hole after the audio.
        put("riesig.mp3", Mp3Audio(ConstantRates(200), VbrHeader::None));
        // 4 << 30 = 4294967296 bytes; the file is extended with a hole, so little disk is used,
        // and kOver4GiB is expected.
        ASSERT_EQ(truncate(tree_->path("riesig.mp3").c_str(), off_t{4} << 30), 0);
        // A FIFO must give kNotRegular, and the symlink to a missing target must give kUnreadable.
        ASSERT_EQ(mkfifo(tree_->path("pipe.mp3").c_str(), 0600), 0);
        ASSERT_EQ(symlink("nirgends.mp3", tree_->path("fehlt.mp3").c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    static test::TempTree* tree_;
};
test::TempTree* PlayerCheck::tree_ = nullptr;

TEST_F(PlayerCheck, EachFileGivesExactlyItsReasons) {
    const Case cases[] = {
        {"sauber-id3v23.mp3", 0, AudioContent::Mp3, ""},
        {"lame-44100.mp3", 0, AudioContent::Mp3, ""},
        {"vbr-xing.mp3", 0, AudioContent::Mp3, ""},
        {"flac-echt.flac", 0, AudioContent::Mp3, ""},
        {"id3v24.mp3", kId3v24, AudioContent::Mp3, "ID3v2.4-Tag: Ältere Spieler"},
        {"id3v22.mp3", kId3v22, AudioContent::Mp3, "ID3v2.2-Tag"},
        {"ape.mp3", kApeTag, AudioContent::Mp3, "APE-Tag"},
        {"cover-1mb.mp3", kLargePicture, AudioContent::Mp3, "Eingebettetes Bild mit 1,0 MB"},
        {"vbr-ohne-kopf.mp3", kVbrWithoutHeader, AudioContent::Mp3,
         "Variable Bitrate ohne VBR-Kopf"},
        {"gross-vbr-ohne-kopf.MP3", kVbrWithoutHeader, AudioContent::Mp3, "Variable Bitrate"},
        {"vbr-leise.mp3", kVbrWithoutHeader, AudioContent::Mp3, "Variable Bitrate"},
        {"pipe.mp3", kNotRegular, AudioContent::Mp3, "Keine gewöhnliche Datei"},
        {"fehlt.mp3", kUnreadable, AudioContent::Mp3, "ließ sich nicht lesen"},
        {"lame-22050.mp3", kUnusualSampleRate, AudioContent::Mp3, "Abtastrate 22,05 kHz"},
        {"lame-8000.mp3", kUnusualSampleRate, AudioContent::Mp3, "Abtastrate 8 kHz"},
        {"flac.mp3", kNotMp3, AudioContent::Flac, "Keine MP3-Datei: Sie enthält FLAC"},
        {"wav.mp3", kNotMp3, AudioContent::Wav, "enthält WAV"},
        {"aac.mp3", kNotMp3, AudioContent::Aac, "enthält AAC"},
        {"m4a.mp3", kNotMp3, AudioContent::Mp4, "enthält MP4/AAC"},
        {"ogg.mp3", kNotMp3, AudioContent::Ogg, "enthält Ogg"},
        {"layer2.mp3", kNotMp3, AudioContent::MpegLayer2, "enthält MPEG Layer II"},
        {"leer.mp3", kNotMp3, AudioContent::NoAudio, "keine MPEG-Audiodaten"},
        {"kein-audio.mp3", kNotMp3, AudioContent::NoAudio, "keine MPEG-Audiodaten"},
        {"riesig.mp3", kOver4GiB, AudioContent::Mp3, "Mindestens 4 GiB groß"},
    };
    // SCOPED_TRACE adds the file name to every failure in this pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TagsAndCheck asks for tags and the check, without the playing time.
        const SongInfo song = ReadSongFile(tree_->path(c.name), SongParts::TagsAndCheck);
        EXPECT_EQ(song.check.stumbles, c.stumbles);
        EXPECT_EQ(song.check.content, c.content);
        const std::vector<std::string> reasons = StumbleReasons(song.check);
        if (c.stumbles == 0) {
            // The streamed front() is evaluated only when the expectation fails, and reasons is
            // not empty then.
            EXPECT_TRUE(reasons.empty()) << reasons.front();
        } else {
            // ASSERT ends the whole test here, so later cases go unchecked after a file with
            // another count of reasons.
            ASSERT_EQ(reasons.size(), 1U);
            // find looks for the fragment anywhere in the first reason, so a part such as
            // "Variable Bitrate" is enough.
            EXPECT_NE(reasons.front().find(c.reason), std::string::npos) << reasons.front();
        }
    }
}

// The check reads beside the tags and times, and changes neither.
TEST_F(PlayerCheck, TagsAndTimesAreTheSameWithTheCheck) {
    for (const char* name : {"sauber-id3v23.mp3", "vbr-ohne-kopf.mp3", "gross-vbr-ohne-kopf.MP3",
                             "lame-22050.mp3", "flac-echt.flac"}) {
        SCOPED_TRACE(name);
        const SongInfo plain = ReadSongFile(tree_->path(name), SongParts::TagsAndTime);
        // TagsTimeAndCheck must give the same title and milliseconds as the plain TagsAndTime
        // reading.
        const SongInfo checked = ReadSongFile(tree_->path(name), SongParts::TagsTimeAndCheck);
        EXPECT_EQ(checked.title, plain.title);
        EXPECT_EQ(checked.milliseconds, plain.milliseconds);
        EXPECT_GT(plain.milliseconds, 0);
        // Without a check part in the request, stumbles stays 0, even for a file that would
        // stumble.
        EXPECT_EQ(plain.check.stumbles, 0);  // not checked
    }
    // Bytes in memory are checked as the file.
    const std::string bytes = tree_->read("id3v24.mp3");
    // The extension is given in upper case, and the v2.4 flag must still be found in memory.
    EXPECT_EQ(ReadSongBytes(bytes, "MP3", SongParts::TagsAndCheck).check.stumbles, kId3v24);
}

TEST(StumbleSummary, CountsEachReasonOnce) {
    StumbleCounts counts{};
    // Empty counts give an empty summary.
    EXPECT_EQ(StumbleSummary(counts), "");
    SongCheck notMp3;
    notMp3.stumbles = kNotMp3;
    SongCheck both;
    both.stumbles = kNotMp3 | kId3v24;
    SongCheck newTag;
    newTag.stumbles = kId3v24;
    // Both counts once under each flag: not MP3 2 + 1 = 3 songs, ID3v2.4 1 + 4 = 5 songs.
    for (const SongCheck* check : {&notMp3, &notMp3, &both, &newTag, &newTag, &newTag, &newTag}) {
        CountStumbles(*check, counts);
    }
    EXPECT_EQ(StumbleSummary(counts), "3 Lieder sind keine MP3-Dateien, 5 haben ID3v2.4-Tags");
    StumbleCounts one{};
    CountStumbles(newTag, one);
    // With a count of one, the summary uses the singular wording.
    EXPECT_EQ(StumbleSummary(one), "1 Lied hat ein ID3v2.4-Tag");
}

}  // namespace
}  // namespace spurfix::tags
