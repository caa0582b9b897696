/*
 * Reads an ISO image raw to find the order in which a player would play its files. A Disc reads
 * 2048-byte blocks, picks the volume descriptor of the chosen tree, and walks the directory
 * records down from the root record into folders_, keyed by each folder's first block. PlayedOrder
 * then lists files either depth first through each folder's subfolders or in path table order. For
 * Joliet names asked as the source named them, a second Disc reads the ISO 9660 tree's Rock Ridge
 * names, and each played path is swapped for the Rock Ridge path whose file starts at the same
 * block.
 */
#include "support/disc_player.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <fstream>
#include <map>
#include <string_view>

namespace spurfix::test {
namespace {

constexpr size_t kSector = 2048;

// Little-endian 32-bit value at `at`, the first half of ISO 9660's both-byte-order fields; bytes
// 10 00 00 00 give 16. The caller must supply four bytes.
uint32_t Le32(const std::string& data, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

// A UCS-2 big-endian name as UTF-8, surrogate pairs joined.
std::string Utf8OfUcs2(std::string_view raw) {
    std::u16string units;
    // A trailing odd byte is dropped.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) << 8 |
                                              static_cast<unsigned char>(raw[i + 1])));
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
        .toUtf8()
        .toStdString();
}

// The Rock Ridge name in a record's system use area ("NM" entries, joined), or "".
std::string RockRidgeName(std::string_view record) {
    const size_t nameLength = static_cast<unsigned char>(record[32]);
    // The system use area starts after the name, padded to an even offset. A 4-byte name ends at
    // 37, so one pad byte makes it start at 38; a 3-byte name ends at 36 with no pad.
    size_t at = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    std::string name;
    while (at + 4 <= record.size()) {
        // Each SUSP entry has a two-byte signature and its own length at byte 2. An NM entry's
        // name starts after its flags byte at 4. Several NM entries are joined, and a bad length
        // ends the scan.
        const size_t length = static_cast<unsigned char>(record[at + 2]);
        if (length < 4 || at + length > record.size()) {
            break;
        }
        if (record.substr(at, 2) == "NM" && length > 5) {
            name += record.substr(at + 5, length - 5);
        }
        at += length;
    }
    return name;
}

// `files` and `fileData` run in parallel, one entry per file in record order.
struct Folder {
    std::string path;  // "" for the root, else "Pop/" with its slash
    std::vector<std::string> files;
    std::vector<uint32_t> fileData;    // each file's first block
    std::vector<uint32_t> subfolders;  // by their first block
};

class Disc {
  public:
    explicit Disc(const std::string& image) : in_(image, std::ios::binary) {}

    [[nodiscard]] std::string sectors(uint64_t first, uint64_t bytes) {
        std::string data(bytes, '\0');
        // Clears a failed state left by an earlier short read, so the seek still works.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(first * kSector));
        in_.read(data.data(), static_cast<std::streamsize>(bytes));
        // A short read fails the test and returns only the bytes that were read.
        EXPECT_EQ(static_cast<uint64_t>(in_.gcount()), bytes) << "block " << first;
        data.resize(static_cast<size_t>(in_.gcount()));
        return data;
    }

    // The volume descriptor of the tree: the primary one, or the supplementary one with
    // a Joliet escape sequence.
    [[nodiscard]] std::string descriptor(DiscNames names) {
        // Descriptors start at block 16. The set ends at type 255 or at a block without "CD001";
        // the search stops at block 64 at the latest.
        for (uint64_t block = 16; block < 64; ++block) {
            const std::string d = sectors(block, kSector);
            if (d.size() < kSector || d.substr(1, 5) != "CD001" ||
                static_cast<unsigned char>(d[0]) == 255) {
                break;
            }
            const auto type = static_cast<unsigned char>(d[0]);
            // Joliet's escape sequence sits at byte 88; the three values are its three levels.
            const std::string_view escape(d.data() + 88, 3);
            if (names == DiscNames::Iso9660 && type == 1) {
                return d;
            }
            if (names == DiscNames::Joliet && type == 2 &&
                (escape == "%/@" || escape == "%/C" || escape == "%/E")) {
                return d;
            }
        }
        ADD_FAILURE() << "no volume descriptor for the tree";
        return {};
    }

    // Reads the folder at `block` and every folder below it, in record order.
    void readFolder(uint32_t block, uint32_t bytes, const std::string& path, DiscNames names,
                    int depth = 0) {
        // A block already in folders_ counts as a loop, as does nesting deeper than 64.
        if (depth > 64 || folders_.count(block) != 0) {
            ADD_FAILURE() << "a loop in the folders at block " << block;
            return;
        }
        Folder& folder = folders_[block];
        folder.path = path;
        const std::string data = sectors(block, bytes);
        // Subfolders are collected and read only after this folder's records, so its files are
        // stored first and in record order.
        std::vector<std::pair<uint32_t, std::pair<uint32_t, std::string>>> below;
        for (size_t at = 0; at < data.size();) {
            const size_t length = static_cast<unsigned char>(data[at]);
            if (length == 0) {  // the rest of the sector is empty
                // Records never cross a sector boundary, so a zero length skips to the next one:
                // at 2100 it jumps to 4096.
                at = (at / kSector + 1) * kSector;
                continue;
            }
            // A record is at least 33 fixed bytes plus one name byte.
            if (length < 34 || at + length > data.size()) {
                ADD_FAILURE() << "a broken record in block " << block;
                return;
            }
            const std::string_view record(data.data() + at, length);
            at += length;
            const size_t nameLength = static_cast<unsigned char>(record[32]);
            const std::string_view raw = record.substr(33, nameLength);
            if (nameLength == 1 && (raw[0] == '\0' || raw[0] == '\1')) {
                continue;  // the folder itself and its parent
            }
            std::string name;
            if (names == DiscNames::Joliet) {
                name = Utf8OfUcs2(raw);
            } else {
                name = RockRidgeName(record);
                EXPECT_FALSE(name.empty()) << "a record without a Rock Ridge name: " << raw;
            }
            // Joliet names may end in a version such as ";1", which is cut off. Rock Ridge names
            // carry none, so they are kept whole.
            if (const size_t version = name.rfind(';');
                version != std::string::npos && names == DiscNames::Joliet) {
                name.resize(version);
            }
            // The extent is at byte 2, the data length at 10, and flag bit 2 at byte 25 marks a
            // folder.
            const uint32_t extent = Le32(std::string(record), 2);
            const uint32_t size = Le32(std::string(record), 10);
            if ((static_cast<unsigned char>(record[25]) & 2) != 0) {
                folder.subfolders.push_back(extent);
                below.push_back({extent, {size, path + name + "/"}});
            } else {
                folder.files.push_back(path + name);
                folder.fileData.push_back(extent);
            }
        }
        for (const auto& [extent, sizeAndPath] : below) {
            readFolder(extent, sizeAndPath.first, sizeAndPath.second, names, depth + 1);
        }
    }

    void playFolderByFolder(uint32_t block, std::vector<std::string>& played) {
        // Needs readFolder first; at() throws for a block it never read.
        const Folder& folder = folders_.at(block);
        played.insert(played.end(), folder.files.begin(), folder.files.end());
        for (const uint32_t sub : folder.subfolders) {
            playFolderByFolder(sub, played);
        }
    }

    // The folders' first blocks in the order of the path table (type L).
    [[nodiscard]] std::vector<uint32_t> pathTable(const std::string& descriptor) {
        // Path table size is at byte 132 and the type L table's block at 140. Each entry takes 8
        // bytes plus its name, padded to even: a 3-byte name takes 12.
        const uint32_t bytes = Le32(descriptor, 132);
        const uint32_t first = Le32(descriptor, 140);
        const std::string table = sectors(first, bytes);
        std::vector<uint32_t> blocks;
        for (size_t at = 0; at + 8 <= table.size();) {
            const size_t nameLength = static_cast<unsigned char>(table[at]);
            blocks.push_back(Le32(table, at + 2));
            // The parent number is not used; the table's order alone is the play order.
            at += 8 + nameLength + (nameLength % 2);
        }
        return blocks;
    }

    [[nodiscard]] const std::map<uint32_t, Folder>& folders() const { return folders_; }

    // Each file's path by its first block.
    [[nodiscard]] std::map<uint32_t, std::string> pathsByData() const {
        // Two files sharing one first block keep the path read last.
        std::map<uint32_t, std::string> paths;
        for (const auto& [block, folder] : folders_) {
            for (size_t i = 0; i < folder.files.size(); ++i) {
                paths[folder.fileData[i]] = folder.files[i];
            }
        }
        return paths;
    }

  private:
    std::ifstream in_;
    std::map<uint32_t, Folder> folders_;
};

}  // namespace

std::vector<std::string> PlayedOrder(const std::string& image, DiscNames names, DiscWalk walk,
                                     bool namedAsTheSource) {
    Disc disc(image);
    const std::string descriptor = disc.descriptor(names);
    std::vector<std::string> played;
    if (descriptor.empty()) {
        return played;
    }
    // The root's 34-byte directory record lies at byte 156 of the descriptor.
    const std::string root = descriptor.substr(156, 34);
    const uint32_t rootBlock = Le32(root, 2);
    disc.readFolder(rootBlock, Le32(root, 10), "", names);
    if (walk == DiscWalk::FolderByFolder) {
        disc.playFolderByFolder(rootBlock, played);
    } else {
        const std::vector<uint32_t> table = disc.pathTable(descriptor);
        // A count mismatch means the path table and the directory records disagree.
        EXPECT_EQ(table.size(), disc.folders().size()) << "the path table holds every folder";
        for (const uint32_t block : table) {
            const auto folder = disc.folders().find(block);
            if (folder == disc.folders().end()) {
                ADD_FAILURE() << "the path table names a folder no record holds: block " << block;
                continue;
            }
            played.insert(played.end(), folder->second.files.begin(), folder->second.files.end());
        }
    }
    // ISO 9660 names are already Rock Ridge names, so there is nothing to map.
    if (!namedAsTheSource || names == DiscNames::Iso9660) {
        return played;
    }
    // The Joliet names, cut and replaced, named as the Rock Ridge records name the same
    // data: as the source's files were named.
    std::map<std::string, uint32_t> dataOf;
    for (const auto& [block, path] : disc.pathsByData()) {
        dataOf[path] = block;
    }
    // A fresh Disc keeps the ISO 9660 tree's folders apart from the Joliet ones, so shared blocks
    // are not taken for loops.
    Disc rockRidge(image);
    const std::string primary = rockRidge.descriptor(DiscNames::Iso9660);
    if (primary.empty()) {
        return played;
    }
    const std::string primaryRoot = primary.substr(156, 34);
    rockRidge.readFolder(Le32(primaryRoot, 2), Le32(primaryRoot, 10), "", DiscNames::Iso9660);
    const std::map<uint32_t, std::string> sourceNames = rockRidge.pathsByData();
    for (std::string& path : played) {
        // A path missing from dataOf looks up block 0, which normally names no file, so the
        // expectation fails.
        const auto found = sourceNames.find(dataOf[path]);
        EXPECT_NE(found, sourceNames.end()) << path;
        if (found != sourceNames.end()) {
            path = found->second;
        }
    }
    return played;
}

}  // namespace spurfix::test
