#include "platform/disc_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/ustring.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace spurfix::platform {

namespace {

constexpr uint64_t kSector = 2048;
// No folder of a disc is larger: a larger extent is a damaged record.
constexpr uint32_t kLargestFolder = 64u << 20;
constexpr int kDeepest = 64;

uint32_t Le32(std::string_view data, size_t at) {
    const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// A Joliet name (UCS-2, big-endian; surrogate pairs as UTF-16 has them) in UTF-8, what
// is no character as U+FFFD.
std::string JolietName(std::string_view raw) {
    std::u16string units(raw.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) << 8 |
                                         static_cast<unsigned char>(raw[2 * i + 1]));
    }
    std::string name(units.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(name.data(), static_cast<int32_t>(name.size()), &length, units.data(),
                       static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
    name.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return name;
}

// A name without its version (";1"), as a mounted disc shows it.
void DropVersion(std::string& name) {
    if (const size_t version = name.rfind(';'); version != std::string::npos) {
        name.resize(version);
    }
}

class DiscReader {
  public:
    explicit DiscReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            // An image's or a device's size alike.
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
    }
    DiscReader(const DiscReader&) = delete;
    DiscReader& operator=(const DiscReader&) = delete;
    ~DiscReader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] bool open() const { return fd_ >= 0; }

    // `bytes` from block `first`; false where the disc holds fewer.
    bool read(uint64_t first, uint64_t bytes, std::string& data) const {
        // What lies beyond the disc is not asked for, nor made room for.
        if (first > size_ / kSector || bytes > size_ - first * kSector) {
            return false;
        }
        data.resize(bytes);
        size_t done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(fd_, data.data() + done, bytes - done,
                                        static_cast<off_t>(first * kSector + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<size_t>(got);
        }
        return true;
    }

  private:
    int fd_;
    uint64_t size_ = 0;
};

// The Rock Ridge name of a record ("NM" entries of its system use area and of the
// continuation areas these point to), or "".
std::string RockRidgeName(const DiscReader& disc, std::string_view record) {
    const size_t nameLength = static_cast<unsigned char>(record[32]);
    std::string area(
        record.substr(std::min(record.size(), 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0))));
    std::string name;
    std::string continued;
    for (int areas = 0; areas < 16; ++areas) {
        uint32_t nextBlock = 0;
        uint32_t nextOffset = 0;
        uint32_t nextLength = 0;
        for (size_t at = 0; at + 4 <= area.size();) {
            const size_t length = static_cast<unsigned char>(area[at + 2]);
            if (length < 4 || at + length > area.size()) {
                break;
            }
            const std::string_view entry(area.data() + at, length);
            if (entry.substr(0, 2) == "NM" && length >= 5) {
                name += entry.substr(5);
            } else if (entry.substr(0, 2) == "CE" && length >= 28) {
                nextBlock = Le32(entry, 4);
                nextOffset = Le32(entry, 12);
                nextLength = Le32(entry, 20);
            } else if (entry.substr(0, 2) == "ST") {
                break;
            }
            at += length;
        }
        if (nextLength == 0 || nextLength > kSector || nextOffset >= kSector ||
            !disc.read(nextBlock, kSector, continued)) {
            break;
        }
        area = continued.substr(nextOffset, nextLength);
    }
    return name;
}

// An entry of a name tree: its name, and where its data lies. Files of both trees share
// their data; folders have records of their own in each tree.
struct Node {
    std::string name;
    bool folder = false;
    uint32_t extent = 0;
    uint32_t size = 0;
    std::vector<Node> children;  // a folder's, in the order of their records
};

enum class Names { RockRidge, Joliet, Plain };

// The volume descriptor of a tree: the primary one, or the supplementary one with a Joliet
// escape sequence; "" where the disc has none or cannot be read.
std::string Descriptor(const DiscReader& disc, bool joliet) {
    std::string descriptor;
    for (uint64_t block = 16; block < 16 + 64; ++block) {
        if (!disc.read(block, kSector, descriptor) || descriptor.compare(1, 5, "CD001") != 0 ||
            static_cast<unsigned char>(descriptor[0]) == 255) {
            return {};
        }
        const auto type = static_cast<unsigned char>(descriptor[0]);
        const std::string_view escape(descriptor.data() + 88, 3);
        if (joliet ? type == 2 && (escape == "%/@" || escape == "%/C" || escape == "%/E")
                   : type == 1) {
            return descriptor;
        }
    }
    return {};
}

// Reads the folder at `block` with everything below it; false where the disc is damaged.
// `rockRidge` notes whether a record carried a Rock Ridge name.
bool ReadFolder(const DiscReader& disc, uint32_t block, uint32_t bytes, Names names, int depth,
                std::unordered_set<uint32_t>& seen, Node& folder, bool& rockRidge) {
    std::string data;
    if (bytes > kLargestFolder || depth > kDeepest || !seen.insert(block).second ||
        !disc.read(block, bytes, data)) {
        return false;
    }
    for (size_t at = 0; at < data.size();) {
        const size_t length = static_cast<unsigned char>(data[at]);
        if (length == 0) {  // the rest of the sector holds no record
            at = (at / kSector + 1) * kSector;
            continue;
        }
        if (length < 34 || at + length > data.size()) {
            return false;
        }
        const std::string_view record(data.data() + at, length);
        at += length;
        const size_t nameLength = static_cast<unsigned char>(record[32]);
        if (33 + nameLength > length) {
            return false;
        }
        const std::string_view raw = record.substr(33, nameLength);
        if (nameLength == 1 && (raw[0] == '\0' || raw[0] == '\1')) {
            continue;  // the folder itself and its parent
        }
        Node entry;
        entry.folder = (static_cast<unsigned char>(record[25]) & 2) != 0;
        entry.extent = Le32(record, 2);
        entry.size = Le32(record, 10);
        if (names == Names::Joliet) {
            entry.name = JolietName(raw);
        } else if (names == Names::RockRidge) {
            entry.name = RockRidgeName(disc, record);
            rockRidge = rockRidge || !entry.name.empty();
        }
        if (entry.name.empty()) {
            entry.name = raw;
            if (names != Names::Joliet) {
                // As Linux shows plain ISO 9660 names: in lower case, without a final dot.
                DropVersion(entry.name);
                if (!entry.name.empty() && entry.name.back() == '.') {
                    entry.name.pop_back();
                }
                for (char& c : entry.name) {
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                }
            }
        }
        if (names == Names::Joliet) {
            DropVersion(entry.name);
        }
        // A file larger than 4 GiB has a record for each of its extents: one entry.
        if (!folder.children.empty() && !entry.folder &&
            folder.children.back().name == entry.name) {
            continue;
        }
        folder.children.push_back(std::move(entry));
    }
    for (Node& child : folder.children) {
        if (child.folder &&
            !ReadFolder(disc, child.extent, child.size, names, depth + 1, seen, child, rockRidge)) {
            return false;
        }
    }
    return true;
}

// A tree's folders and names; `rockRidge` notes whether its records carry Rock Ridge names.
std::optional<Node> ReadTree(const DiscReader& disc, bool joliet, Names names, bool& rockRidge) {
    const std::string descriptor = Descriptor(disc, joliet);
    if (descriptor.empty()) {
        return std::nullopt;
    }
    Node root;
    root.folder = true;
    std::unordered_set<uint32_t> seen;
    if (!ReadFolder(disc, Le32(descriptor, 156 + 2), Le32(descriptor, 156 + 10), names, 0, seen,
                    root, rockRidge)) {
        return std::nullopt;
    }
    return root;
}

// What tells a folder apart in both trees: the first block of the first file with data
// below it, in either tree's records the same; 0 where it holds none.
uint32_t FolderMark(const Node& folder) {
    for (const Node& child : folder.children) {
        if (!child.folder && child.size > 0) {
            return child.extent;
        }
    }
    for (const Node& child : folder.children) {
        if (child.folder) {
            if (const uint32_t mark = FolderMark(child); mark != 0) {
                return mark;
            }
        }
    }
    return 0;
}

// Puts the order of `chosen`'s records into `records`, under the names of `shown`, the
// same folder in the tree Linux shows: files are found by their data, folders by their
// marks, entries without either by their names; entries not found are left out.
void MatchOrder(const Node& chosen, const Node& shown, const std::string& path,
                DiscRecords& records) {
    std::unordered_map<uint64_t, const Node*> byData;
    std::unordered_map<std::string_view, const Node*> byName;
    for (const Node& child : shown.children) {
        byName.emplace(child.name, &child);
        const uint32_t key = child.folder ? FolderMark(child) : child.size > 0 ? child.extent : 0;
        if (key != 0) {
            const auto [found, fresh] =
                byData.emplace(uint64_t{key} << 1 | (child.folder ? 1 : 0), &child);
            if (!fresh) {
                found->second = nullptr;  // shared data tells nothing apart
            }
        }
    }
    std::vector<std::string>& names = records.entries[path];
    for (const Node& child : chosen.children) {
        const uint32_t key = child.folder ? FolderMark(child) : child.size > 0 ? child.extent : 0;
        const Node* match = nullptr;
        if (const auto found = byData.find(uint64_t{key} << 1 | (child.folder ? 1 : 0));
            key != 0 && found != byData.end()) {
            match = found->second;
        }
        if (match == nullptr) {
            const auto named = byName.find(child.name);
            match = named != byName.end() && named->second->folder == child.folder ? named->second
                                                                                   : nullptr;
        }
        if (match == nullptr) {
            continue;
        }
        names.push_back(match->name);
        if (child.folder) {
            MatchOrder(child, *match, path + match->name + "/", records);
        }
    }
}

}  // namespace

DiscTrees ReadDiscRecords(const std::string& imageOrDevice) {
    DiscTrees trees;
    const DiscReader disc(imageOrDevice);
    if (!disc.open()) {
        return trees;
    }
    bool rockRidge = false;
    bool none = false;
    const std::optional<Node> primary = ReadTree(disc, false, Names::RockRidge, rockRidge);
    const std::optional<Node> joliet = ReadTree(disc, true, Names::Joliet, none);
    // The names Linux shows: Rock Ridge's where the disc has them, else Joliet's, else
    // the plain ISO 9660 names. A primary tree that could not be read whole shows nothing,
    // whatever names it began with.
    const Node* shown = nullptr;
    if (primary && (rockRidge || !joliet)) {
        shown = &*primary;
    } else if (joliet) {
        shown = &*joliet;
    }
    const auto inShownNames = [&](const std::optional<Node>& tree) {
        std::optional<DiscRecords> records;
        if (tree) {
            records.emplace();
            MatchOrder(*tree, *shown, "", *records);
        }
        return records;
    };
    trees.joliet = inShownNames(joliet);
    trees.iso9660 = inShownNames(primary);
    return trees;
}

}  // namespace spurfix::platform
