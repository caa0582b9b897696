/*
 * Builds the generated test trees the benchmarks read, and builds each only once. EnsureLibrary
 * makes artist folders with album folders, tracks, covers, hidden files and a few folder links,
 * and counts every entry it makes. EnsureSongFolders spreads small songs evenly over numbered
 * folders. Both functions write a ".complete" marker as their last step. A tree whose making was
 * cut off therefore has no marker, and the next call wipes it and makes it again from nothing.
 */
#include "library_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace spurfix::bench {

namespace {
const char* const kArtistStems[] = {"Müller",     "Éric Dupont", "The Band",     "Ærø Quartet",
                                    "Señor Ruiz", "Björk Lind",  "ABBA Tribute", "Zoë"};
const char* const kTitleWords[] = {"Liebe", "Nacht", "Sommer", "Straße", "Herz",
                                   "Regen", "Café",  "Blue",   "Night",  "Öl"};

// Creates an empty file, or leaves an existing file as it is, since there is no O_TRUNC. Any
// failure throws, which stops the tree's making before its marker is written.
void Touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    close(fd);
}

// An existing folder counts as success, so making the same folder twice does not throw.
void MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path);
    }
}
}  // namespace

size_t EnsureLibrary(const std::string& root, const LibraryShape& shape) {
    const std::string done = root + "/.complete";
    std::ifstream marker(done);
    size_t entries = 0;
    // The marker holds the entry count. If the marker is missing or holds no number, the tree is
    // wiped and rebuilt.
    if (marker >> entries) {
        return entries;
    }
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::fprintf(stderr, "making %s ...\n", root.c_str());
    entries = 0;
    for (int a = 0; a < shape.artists; ++a) {
        // The stem cycles through the eight names, and the appended number keeps each artist's
        // name unique.
        const std::string artist = std::string(kArtistStems[a % 8]) + " " + std::to_string(a);
        const std::string artistPath = root + "/" + artist;
        MakeFolder(artistPath);
        ++entries;
        for (int b = 0; b < shape.albumsPerArtist; ++b) {
            const std::string albumPath =
                artistPath + "/Album " + std::to_string(b) + " (" + kTitleWords[(a + b) % 10] + ")";
            MakeFolder(albumPath);
            ++entries;
            for (int t = 1; t <= shape.tracksPerAlbum; ++t) {
                char number[16];
                std::snprintf(number, sizeof number, "%02d", t);
                Touch(albumPath + "/" + number + " - " + artist + " - " +
                      kTitleWords[(a + b + t) % 10] + " " + std::to_string(t) + ".mp3");
                ++entries;
            }
            Touch(albumPath + "/cover.jpg");
            ++entries;
            if (b % 2 == 0) {
                Touch(albumPath + "/.hidden-index");
                ++entries;
            }
        }
        // a % 100 == 1 picks artists 1, 101, 201 and so on, so a - 1 is never negative.
        if (a % 100 == 1) {
            // A link to another artist's first album, walked like a folder.
            const std::string link = artistPath + "/Best of";
            // The target repeats the naming of artist a - 1 and of that artist's album b = 0, so
            // the link leads to a folder made earlier in this loop.
            if (symlink(("../" + std::string(kArtistStems[(a - 1) % 8]) + " " +
                         std::to_string(a - 1) + "/Album 0 (" + kTitleWords[(a - 1) % 10] + ")")
                            .c_str(),
                        link.c_str()) == 0) {
                // The link is one entry. Walked as a folder, it adds that album's tracks, its
                // cover and its hidden index (album 0 is even): with 11 tracks that makes 14
                // entries. They are counted only if the link was created.
                entries += 1 + static_cast<size_t>(shape.tracksPerAlbum) + 2;
            }
        }
    }
    ++entries;  // the marker file is an entry too
    std::ofstream(done) << entries << "\n";
    return entries;
}

void EnsureSongFolders(const std::string& root, int songs, int folders) {
    const std::string done = root + "/.complete";
    if (std::ifstream(done).good()) {
        return;
    }
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::fprintf(stderr, "making %s ...\n", root.c_str());
    for (int song = 0; song < songs; ++song) {
        // Integer division spreads the songs evenly. For example, 100,000 songs in 10 folders put
        // songs 0 to 9,999 in folder 1 and songs 10,000 to 19,999 in folder 2.
        const int f = song * folders / songs;
        char folder[32];
        std::snprintf(folder, sizeof folder, "/Ordner %04d", f + 1);
        const std::string folderPath = folders == 1 ? root : root + folder;
        // A folder is made when its first song arrives, that is, when the previous song's folder
        // index differs. With one folder, the root already exists and MakeFolder accepts that.
        if (song == 0 || (song - 1) * folders / songs != f) {
            MakeFolder(folderPath);
        }
        char name[48];
        std::snprintf(name, sizeof name, "/Lied %06d.mp3", song + 1);
        // A few bytes of its own, so that every song has data in the image.
        std::ofstream(folderPath + name) << "Lied " << song + 1 << "\n";
    }
    // Unlike EnsureLibrary, a later call checks only that this marker exists, not what it holds.
    std::ofstream(done) << songs << "\n";
}

}  // namespace spurfix::bench
