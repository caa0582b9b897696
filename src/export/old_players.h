#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/numbered_copy.h"
#include "tags/old_player_tags.h"
#include "work/progress.h"

namespace spurfix::exporting {

// What a copy writes for one song: the file as it is (not retagged), or, for older
// players, new tags around its audio.
using SongContent = tags::RetaggedSong;

// The songs of a copy for older players: the content of each song left in the plan, and
// the sources of those taken out of it (no MP3 despite their name).
struct OldPlayerSongs {
    std::vector<SongContent> contents;
    std::vector<std::string> leftOut;
    // A song of the medium comes after one left out: from there on the player counts
    // otherwise than the list.
    bool numbersShift = false;
};

// Reads the tags of every song of `plan` (only reads them) and makes its new ones: ID3v2.3
// with ID3v1, the list's title, pictures over 200 KB scaled to at most 500x500 as JPEG
// (or left out where they cannot be read), APE tags gone. Songs that hold no MP3 are
// taken out of `plan`. Throws Stopped between songs.
OldPlayerSongs PrepareForOldPlayers(CopyPlan& plan, const Progress& progress);

// A picture scaled to at most 500x500 pixels as JPEG; "" where it cannot be read.
std::string ShrunkPicture(std::string_view picture);

// What the final message says of the songs left out; "" for none.
std::string LeftOutOfMedium(const OldPlayerSongs& songs);

}  // namespace spurfix::exporting
