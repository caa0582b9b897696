#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/build_steps.h"
#include "engine/line_list.h"
#include "engine/list_options.h"
#include "engine/record_order.h"
#include "platform/disc_records.h"

namespace spurfix {

// Players that select a song by its number count the songs folder by folder, each
// folder's own songs first; some go depth first through the tree, some level by level
// (the order of a disc's path table). These orders give the list the player's numbers.

// Whether the order the reading delivered a folder's entries in is the order a player
// reads them in: true for sticks and cards (FAT, exFAT) and UDF, whose entries lie in the
// order they were written (`type` as the mount table names it, FUSE mounts included).
// A disc's ISO 9660 and Joliet records lie sorted by the rule of their name tree, and a
// mounted disc shows only one of the trees: its order is the chosen tree's rule.
[[nodiscard]] bool PlayerReadsMediumOrder(std::string_view fileSystemType);

// How a player reads the list's source.
struct PlayerView {
    PlayOrder order = PlayOrder::FolderByFolder;  // not AsRead
    NameTree nameTree = NameTree::Joliet;
    // As the mount table names it: decides whether a folder's entries keep the order
    // the reading found them in.
    std::string_view fileSystemType;
    // Where a disc's own records of the chosen tree were read: they give the order within
    // its folders, the tree's rule only where they name no entry. `recordsFolder` is the
    // source folder's path below the disc's root ("" or "Pop/").
    const platform::DiscRecords* records = nullptr;
    std::string_view recordsFolder;
};

// The scan list's line numbers in the player's order: each folder's line followed by its
// files, the files of `sourceFolder` (ending in "/") first, without a line.
[[nodiscard]] std::vector<uint32_t> PlayerOrder(const ScanList& scanList,
                                                std::string_view sourceFolder,
                                                const PlayerView& view);
// The same, counting its steps in `steps` as the part [from, to) of a build, which stops
// it with Stopped where asked to. Where the order within folders follows a name tree's
// rule and `listed` is given, `treesDiffer` receives how many folders the other tree
// plays otherwise: their listed files (`listed` says which lines are) or their
// sub-folders in another order.
[[nodiscard]] std::vector<uint32_t> PlayerOrder(const ScanList& scanList,
                                                std::string_view sourceFolder,
                                                const PlayerView& view, BuildSteps& steps,
                                                uint64_t from, uint64_t to,
                                                const std::vector<bool>* listed = nullptr,
                                                int32_t* treesDiffer = nullptr);

}  // namespace spurfix
