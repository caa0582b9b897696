#include "platform/disc_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/ustring.h>

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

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

}  // namespace

std::optional<DiscRecords> ReadDiscRecords(const std::string& imageOrDevice, DiscNameTree tree) {
    const DiscReader disc(imageOrDevice);
    if (!disc.open()) {
        return std::nullopt;
    }
    // The volume descriptors from block 16 on, up to the set's terminator.
    std::string descriptor;
    bool found = false;
    for (uint64_t block = 16; block < 16 + 64 && !found; ++block) {
        if (!disc.read(block, kSector, descriptor) || descriptor.compare(1, 5, "CD001") != 0 ||
            static_cast<unsigned char>(descriptor[0]) == 255) {
            return std::nullopt;
        }
        const auto type = static_cast<unsigned char>(descriptor[0]);
        const std::string_view escape(descriptor.data() + 88, 3);
        found = tree == DiscNameTree::Iso9660
                    ? type == 1
                    : type == 2 && (escape == "%/@" || escape == "%/C" || escape == "%/E");
    }
    if (!found) {
        return std::nullopt;
    }
    DiscRecords records;
    // Folders still to read: first block, size, path, depth.
    struct Pending {
        uint32_t block;
        uint32_t bytes;
        std::string path;
        int depth;
    };
    std::vector<Pending> pending{{Le32(descriptor, 156 + 2), Le32(descriptor, 156 + 10), {}, 0}};
    std::unordered_set<uint32_t> seen;
    std::string data;
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        if (folder.bytes > kLargestFolder || folder.depth > kDeepest ||
            !seen.insert(folder.block).second || !disc.read(folder.block, folder.bytes, data)) {
            return std::nullopt;
        }
        std::vector<std::string>& names = records.entries[folder.path];
        for (size_t at = 0; at < data.size();) {
            const size_t length = static_cast<unsigned char>(data[at]);
            if (length == 0) {  // the rest of the sector holds no record
                at = (at / kSector + 1) * kSector;
                continue;
            }
            if (length < 34 || at + length > data.size()) {
                return std::nullopt;
            }
            const std::string_view record(data.data() + at, length);
            at += length;
            const size_t nameLength = static_cast<unsigned char>(record[32]);
            if (33 + nameLength > length) {
                return std::nullopt;
            }
            const std::string_view raw = record.substr(33, nameLength);
            if (nameLength == 1 && (raw[0] == '\0' || raw[0] == '\1')) {
                continue;  // the folder itself and its parent
            }
            // A file larger than 4 GiB has a record for each of its extents.
            const bool moreExtents = (static_cast<unsigned char>(record[25]) & 0x80) != 0;
            std::string name;
            if (tree == DiscNameTree::Joliet) {
                name = JolietName(raw);
                DropVersion(name);
            } else if (name = RockRidgeName(disc, record); name.empty()) {
                name = raw;
                DropVersion(name);
                if (!name.empty() && name.back() == '.') {
                    name.pop_back();
                }
                for (char& c : name) {
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                }
            }
            if (moreExtents || (!names.empty() && names.back() == name)) {
                if (names.empty() || names.back() != name) {
                    names.push_back(name);
                }
                continue;
            }
            names.push_back(name);
            if ((static_cast<unsigned char>(record[25]) & 2) != 0) {
                pending.push_back({Le32(record, 2), Le32(record, 10), folder.path + name + "/",
                                   folder.depth + 1});
            }
        }
    }
    return records;
}

}  // namespace spurfix::platform
