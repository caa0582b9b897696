// A copy and an image for older players: the songs' new tags read back with TagLib, their
// audio frames compared byte for byte with what was written into the sources, and the
// sources themselves unchanged.
#include <apetag.h>
#include <attachedpictureframe.h>
#include <id3v1tag.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "export/iso/cd_image.h"
#include "export/numbered_copy.h"
#include "export/old_players.h"
#include "list_of_tree.h"
#include "support/mp3_frames.h"
#include "support/paced_content.h"
#include "support/recorded_progress.h"
#include "support/temp_tree.h"

namespace spurfix::exporting {
namespace {

using test::ConstantRates;
using test::Mp3Audio;
using test::ReadFile;
using test::VariableRates;
using test::VbrHeader;

// A photograph's worth of detail: noise, which JPEG cannot make small.
std::string NoisyJpeg(int side) {
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, random.generate() & 0xFFFFFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

void AddPicture(TagLib::ID3v2::Tag& tag, const std::string& bytes) {
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setMimeType("image/jpeg");
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
    tag.addFrame(picture);
}

// The sources: their audio as written, before any tag.
struct Sources {
    test::TempTree tree;
    std::map<std::string, std::string> audio;
    std::map<std::string, std::string> before;  // every source's bytes after tagging
    // The list of them, the one that is no MP3 last.
    test::ListOfTree list{
        tree.root(),
        {"Album/Alles.mp3", "Album/Ohne Tags.mp3", "Album/Klein.mp3", "Album/Flac.mp3"},
        false};

    Sources() {
        const auto put = [&](const std::string& name, const std::string& bytes) {
            std::ofstream(tree.path(name), std::ios::binary) << bytes;
            audio[name] = bytes;
        };
        tree.folder("Album");
        // ID3v2.4 with a cover of about a megabyte and an undecodable one, APE and ID3v1.
        put("Album/Alles.mp3", Mp3Audio(VariableRates(400), VbrHeader::Xing));
        {
            TagLib::MPEG::File file(tree.path("Album/Alles.mp3").c_str());
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            tag->setTitle("Alter Titel");
            tag->setComment(TagLib::String("Ελληνικά – Grüße", TagLib::String::UTF8));
            tag->setArtist(TagLib::String("Die Ärzte", TagLib::String::UTF8));
            tag->setAlbum("Best of");
            tag->setYear(1998);
            const std::string cover = NoisyJpeg(1000);
            EXPECT_GT(cover.size(), 800U * 1024);
            AddPicture(*tag, cover);
            AddPicture(*tag, std::string(300 * 1024, 'x'));
            file.APETag(true)->setTitle("APE-Titel");
            file.ID3v1Tag(true)->setTitle("V1-Titel");
            EXPECT_TRUE(
                file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4));
        }
        // No tags, but an APE footer that claims 500 bytes more than its tag: cutting by it
        // would cut audio, so the bytes stay with the audio.
        put("Album/Ohne Tags.mp3", Mp3Audio(ConstantRates(300), VbrHeader::None));
        {
            std::string footer = "APETAGEX";
            const uint32_t fields[] = {2000, 32 + 500, 0, 0, 0, 0};
            for (const uint32_t field : fields) {
                for (int byte = 0; byte < 4; ++byte) {
                    footer.push_back(static_cast<char>(field >> (8 * byte)));
                }
            }
            std::ofstream(tree.path("Album/Ohne Tags.mp3"), std::ios::binary | std::ios::app)
                << footer;
            audio["Album/Ohne Tags.mp3"] += footer;
        }
        // A small cover stays as it is.
        put("Album/Klein.mp3", Mp3Audio(ConstantRates(100), VbrHeader::None));
        {
            TagLib::MPEG::File file(tree.path("Album/Klein.mp3").c_str());
            AddPicture(*file.ID3v2Tag(true), NoisyJpeg(60));
            EXPECT_TRUE(
                file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3));
        }
        // A second ID3v2 tag after the first, as some taggers leave it: not kept either.
        {
            TagLib::ID3v2::Tag second;
            second.setTitle("Zweiter Tag");
            const TagLib::ByteVector bytes = second.render(TagLib::ID3v2::v4);
            const std::string path = tree.path("Album/Klein.mp3");
            std::string whole = ReadFile(path);
            unsigned first = 0;
            {
                TagLib::MPEG::File file(path.c_str());
                first = file.ID3v2Tag()->header()->completeTagSize();
            }
            whole.insert(first, std::string(bytes.data(), bytes.size()));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
        }
        const std::string flac = tree.path("Album/Flac.flac");
        EXPECT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                               "anullsrc=r=44100:cl=mono -t 1 -c:a flac '" +
                               flac + "'")
                                  .c_str()),
                  0);
        EXPECT_EQ(rename(flac.c_str(), tree.path("Album/Flac.mp3").c_str()), 0);
        for (const char* name :
             {"Album/Alles.mp3", "Album/Ohne Tags.mp3", "Album/Klein.mp3", "Album/Flac.mp3"}) {
            before[name] = tree.read(name);
        }
    }
};

// A copied song: ID3v2.3 at its start, ID3v1 at its end, the source's audio between.
void ExpectPrepared(const std::string& copy, const std::string& audio, const std::string& title,
                    const std::string& artist, bool lyingApeKept = false) {
    SCOPED_TRACE(copy);
    TagLib::MPEG::File file(copy.c_str());
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3U);
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), title);
    EXPECT_EQ(file.ID3v2Tag()->artist().to8Bit(true), artist);
    EXPECT_EQ(file.hasAPETag(), lyingApeKept);
    ASSERT_TRUE(file.hasID3v1Tag());
    EXPECT_EQ(file.ID3v1Tag()->title().to8Bit(true), title);
    for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        ASSERT_NE(picture, nullptr);
        EXPECT_LE(picture->picture().size(), 200U * 1024);
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(picture->picture().data()),
                                       static_cast<int>(picture->picture().size())));
        EXPECT_LE(std::max(image.width(), image.height()), 500);
    }
    const std::string bytes = ReadFile(copy);
    const unsigned tagSize = file.ID3v2Tag()->header()->completeTagSize();
    ASSERT_GE(bytes.size(), tagSize + 128);
    EXPECT_TRUE(bytes.substr(tagSize, bytes.size() - tagSize - 128) == audio)
        << "the audio frames are the source's, byte for byte";
}

void ExpectAllPrepared(const std::string& root, Sources& sources) {
    ExpectPrepared(root + "/001 Alles.mp3", sources.audio["Album/Alles.mp3"], "Alles", "Die Ärzte");
    // ID3v1 holds Latin-1: other scripts spelt in Latin letters, a dash as "-".
    TagLib::MPEG::File spelt((root + "/001 Alles.mp3").c_str());
    EXPECT_EQ(spelt.ID3v1Tag()->comment().to8Bit(true), "Ellenika - Grüße");
    ExpectPrepared(root + "/002 Ohne Tags.mp3", sources.audio["Album/Ohne Tags.mp3"], "Ohne Tags",
                   "", true);
    ExpectPrepared(root + "/003 Klein.mp3", sources.audio["Album/Klein.mp3"], "Klein", "");
    EXPECT_NE(access((root + "/004 Flac.mp3").c_str(), F_OK), 0) << "no MP3: left out";
    // The first song's covers: the large one shrunk, the undecodable one left out.
    TagLib::MPEG::File first((root + "/001 Alles.mp3").c_str());
    EXPECT_EQ(first.ID3v2Tag()->frameList("APIC").size(), 1U);
    TagLib::MPEG::File small((root + "/003 Klein.mp3").c_str());
    ASSERT_EQ(small.ID3v2Tag()->frameList("APIC").size(), 1U);
    TagLib::MPEG::File smallSource(sources.tree.path("Album/Klein.mp3").c_str());
    EXPECT_EQ(dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(
                  small.ID3v2Tag()->frameList("APIC").front())
                  ->picture(),
              dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(
                  smallSource.ID3v2Tag()->frameList("APIC").front())
                  ->picture())
        << "a small cover is kept as it is";
    for (const auto& [name, bytes] : sources.before) {
        EXPECT_TRUE(sources.tree.read(name) == bytes) << name << " changed";
    }
}

TEST(OldPlayers, TheCopyGetsNewTagsAroundTheSameAudio) {
    Sources sources;
    const std::string target = sources.tree.path("Stick");
    test::RecordedProgress progress;
    const std::string remark =
        NumberedCopyOutput({CopyLayout::OneFolder, true})
            .write({&sources.list.preview(), sources.tree.path("Album/"), "Album"}, target,
                   progress);
    // The song left out was the last: the player's numbers are the list's.
    EXPECT_EQ(remark, "1 Datei ist keine MP3-Datei und kam nicht auf den Datenträger: „" +
                          sources.tree.path("Album/Flac.mp3") + "“.");
    ExpectAllPrepared(target, sources);
}

TEST(OldPlayers, TheImageGetsNewTagsAroundTheSameAudio) {
    Sources sources;
    const std::string image = sources.tree.path("cd.iso");
    test::RecordedProgress progress;
    const std::string remark =
        CdImageOutput({CopyLayout::OneFolder, true})
            .write({&sources.list.preview(), sources.tree.path("Album/"), "Album"}, image,
                   progress);
    EXPECT_NE(remark.find("„" + sources.tree.path("Album/Flac.mp3") + "“"), std::string::npos);
    const std::string extracted = sources.tree.path("aus");
    ASSERT_EQ(std::system(("xorriso -osirrox on -indev '" + image + "' -extract / '" + extracted +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    ExpectAllPrepared(extracted, sources);
    // Every byte the image announced was there.
    EXPECT_EQ(progress.highest(), progress.total());
}

// Where a song of the medium follows one left out, the player counts otherwise from there.
TEST(OldPlayers, TheMessageSaysWhereNumbersShift) {
    OldPlayerSongs songs;
    songs.leftOut = {"/a/Flac.mp3", "/a/Wav.mp3"};
    songs.numbersShift = true;
    EXPECT_EQ(LeftOutOfMedium(songs),
              "2 Dateien sind keine MP3-Dateien und kamen nicht auf den Datenträger: "
              "„/a/Flac.mp3“, „/a/Wav.mp3“. Ab dort zählt der Spieler anders als die Liste: die "
              "Liste ohne sie neu ausgeben.");
    EXPECT_EQ(LeftOutOfMedium({}), "");
}

}  // namespace
}  // namespace spurfix::exporting
