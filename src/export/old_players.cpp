/*
 * Prepares a copy's songs for older players. PrepareForOldPlayers retags each planned song,
 * passing ShrunkPicture as the picture shrinker, and drops songs that give no MP3. Its result
 * pairs contents with the remaining plan songs by index, and LeftOutOfMedium turns the dropped
 * ones into the user's remark.
 */
#include "export/old_players.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "engine/song_check.h"

namespace spurfix::exporting {

namespace {

constexpr int kLargestSide = 500;

}  // namespace

std::string ShrunkPicture(std::string_view picture) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(picture.data()),
                            static_cast<int>(picture.size()))) {
        // Data that QImage cannot decode yields "", which the header describes as the picture
        // being left out.
        return {};
    }
    if (image.width() > kLargestSide || image.height() > kLargestSide) {
        image =
            image.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG holds no alpha channel, so the picture is turned into plain 24-bit RGB before any save.
    image = image.convertToFormat(QImage::Format_RGB888);
    // Each step down in quality until the picture fits what players show without trouble.
    for (int quality = 85; quality >= 25; quality -= 20) {
        // The one buffer serves every try, so it is emptied and rewound; otherwise each attempt
        // would be appended after the last.
        bytes.clear();
        buffer.seek(0);
        if (!image.save(&buffer, "JPEG", quality)) {
            return {};
        }
        if (static_cast<size_t>(bytes.size()) <= kLargestPlainPicture) {
            break;
        }
    }
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

OldPlayerSongs PrepareForOldPlayers(CopyPlan& plan, const Progress& progress) {
    OldPlayerSongs prepared;
    std::vector<PlannedSong> kept;
    kept.reserve(plan.songs.size());
    prepared.contents.reserve(plan.songs.size());
    for (PlannedSong& song : plan.songs) {
        ThrowIfStopped(progress);
        const std::string source(song.source);
        tags::RetaggedSong retagged = tags::RetagForOldPlayers(source, song.title, ShrunkPicture);
        if (!retagged.mp3) {
            prepared.leftOut.push_back(source);
            continue;
        }
        // Set only when a song is kept after a left-out one: kept, dropped, kept sets it, while
        // kept, kept, dropped does not, since numbers before a gap stay the same.
        prepared.numbersShift = prepared.numbersShift || !prepared.leftOut.empty();
        prepared.contents.push_back(std::move(retagged));
        kept.push_back(std::move(song));
    }
    // Only kept songs remain, so plan.songs and prepared.contents line up index by index.
    plan.songs = std::move(kept);
    return prepared;
}

std::string LeftOutOfMedium(const OldPlayerSongs& songs) {
    const std::vector<std::string>& leftOut = songs.leftOut;
    if (leftOut.empty()) {
        return {};
    }
    std::string names;
    for (const std::string& source : leftOut) {
        names += (names.empty() ? "„" : ", „") + source + "“";
    }
    return (leftOut.size() == 1 ? std::string("1 Datei ist keine MP3-Datei und kam nicht auf den "
                                              "Datenträger: ")
                                : std::to_string(leftOut.size()) +
                                      " Dateien sind keine MP3-Dateien und kamen nicht auf den "
                                      "Datenträger: ") +
           names +
           (songs.numbersShift ? ". Ab dort zählt der Spieler anders als die Liste: die Liste "
                                 "ohne sie neu ausgeben."
                               : ".");
}

}  // namespace spurfix::exporting
