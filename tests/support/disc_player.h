#pragma once

#include <string>
#include <vector>

namespace spurfix::test {

// Which names of a disc a player reads.
enum class DiscNames {
    Joliet,   // the Joliet tree: its records and its path table
    Iso9660,  // the ISO 9660 tree, its records known by their Rock Ridge names
};

// How a player goes through the folders.
enum class DiscWalk {
    FolderByFolder,  // depth first: a folder's files, then each sub-folder with all below it
    LevelByLevel,    // the path table's order: level by level, each folder's files
};

// The files of an ISO image in the order a player that reads `names` plays them, read
// from the image's raw volume descriptors, directory records and path table: paths below
// the root ("Pop/a.mp3"), named as the tree names them, or `namedAsTheSource`: as the
// Rock Ridge records of the same data name them, which are the names of the files the
// disc was burnt from (Joliet cuts long names and replaces some characters). Trusts
// nothing of the program that made the image; fails the calling test (and returns what it
// has) where the image cannot be read.
std::vector<std::string> PlayedOrder(const std::string& image, DiscNames names, DiscWalk walk,
                                     bool namedAsTheSource = false);

}  // namespace spurfix::test
