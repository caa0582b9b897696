#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace spurfix::platform {

// A disc has two name trees, each recording a folder's entries in an order of its own:
// Joliet's long names, and the primary volume descriptor's ISO 9660 records.
// The order of a disc's directory records in one name tree: for each folder (its path
// below the disc's root with a "/" after each name: "" for the root, "Pop/Live/"), the
// names of its entries in the order of their records. Names as the mounted disc shows
// them: Joliet's in UTF-8 without a version (";1"); the ISO 9660 records' Rock Ridge
// names, or without those their plain names in lower case without a version.
struct DiscRecords {
    std::unordered_map<std::string, std::vector<std::string>> entries;
};

// The records of both trees of an ISO 9660 image or device, read once: each is missing
// where it cannot be read (no rights, no such tree, a damaged disc).
struct DiscTrees {
    std::optional<DiscRecords> joliet;
    std::optional<DiscRecords> iso9660;
};
[[nodiscard]] DiscTrees ReadDiscRecords(const std::string& imageOrDevice);

}  // namespace spurfix::platform
