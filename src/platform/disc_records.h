#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace spurfix::platform {

// The two name trees of a disc: each records a folder's entries in an order of its own.
enum class DiscNameTree {
    Joliet,   // the long names of the supplementary volume descriptor
    Iso9660,  // the primary volume descriptor's records, known by their Rock Ridge names
};

// The order of a disc's directory records in one name tree: for each folder (its path
// below the disc's root with a "/" after each name: "" for the root, "Pop/Live/"), the
// names of its entries in the order of their records. Names as the mounted disc shows
// them: Joliet's in UTF-8 without a version (";1"); the ISO 9660 records' Rock Ridge
// names, or without those their plain names in lower case without a version.
struct DiscRecords {
    std::unordered_map<std::string, std::vector<std::string>> entries;
};

// Reads the records of `tree` from an ISO 9660 image or device; nothing where it cannot
// be read (no rights, no such tree, a damaged disc).
[[nodiscard]] std::optional<DiscRecords> ReadDiscRecords(const std::string& imageOrDevice,
                                                         DiscNameTree tree);

}  // namespace spurfix::platform
