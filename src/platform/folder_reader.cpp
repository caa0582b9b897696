#include "platform/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace spurfix::platform {

namespace {
// Large enough that a typical album folder comes in one system call.
constexpr size_t kReadBlockSize = 64 * 1024;

// What a link or an entry of unknown type leads to; 0 where that cannot be found.
mode_t KindOfTarget(int folderFd, const char* name) {
    struct stat target {};
    return fstatat(folderFd, name, &target, 0) == 0 ? (target.st_mode & S_IFMT) : 0;
}

bool NotAFile(mode_t kind) {
    return kind == S_IFIFO || kind == S_IFCHR || kind == S_IFBLK || kind == S_IFSOCK;
}

bool SameLetters(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c =
            name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Whether the file `name` begins with the AppleDouble signature: the Mac keeps a file's
// metadata in it where the file system has no place for them.
bool AppleDouble(int folderFd, const char* name) {
    const int fd =
        openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned char head[4] = {};
    struct stat status {};
    const bool signature = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                           pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                           head[0] == 0x00 && head[1] == 0x05 && head[2] == 0x16 && head[3] == 0x07;
    close(fd);
    return signature;
}

FolderEntries::Companion CompanionOf(int folderFd, const char* name, bool isFolder, bool regular) {
    const std::string_view text = name;
    if (isFolder) {
        return text == "__MACOSX" ? FolderEntries::Companion::MacOs
                                  : FolderEntries::Companion::None;
    }
    if (!regular) {
        return FolderEntries::Companion::None;
    }
    if (text == ".DS_Store" || (text.starts_with("._") && AppleDouble(folderFd, name))) {
        return FolderEntries::Companion::MacOs;
    }
    if (SameLetters(text, "thumbs.db") || SameLetters(text, "desktop.ini")) {
        return FolderEntries::Companion::Windows;
    }
    return FolderEntries::Companion::None;
}
}  // namespace

void FolderEntries::clear() {
    names_.clear();
    entries_.clear();
}

bool FolderEntries::read(int folderFd) {
    clear();
    complete_ = false;
    alignas(dirent64) static thread_local char block[kReadBlockSize];
    bool first = true;
    for (;;) {
        const ssize_t got = getdents64(folderFd, block, sizeof block);
        if (got <= 0) {
            complete_ = got == 0;
            return !(got < 0 && first);
        }
        first = false;
        for (ssize_t pos = 0; pos < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(block + pos);
            pos += d->d_reclen;
            const size_t length = std::strlen(d->d_name);
            if (names_.size() + length > UINT32_MAX) {
                return true;  // offsets are 32 bits: a listing of 4 GiB of names ends here
            }
            bool isFolder = d->d_type == DT_DIR;
            bool notAFile = d->d_type == DT_FIFO || d->d_type == DT_CHR || d->d_type == DT_BLK ||
                            d->d_type == DT_SOCK;
            bool regular = d->d_type == DT_REG;
            if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
                const mode_t kind = KindOfTarget(folderFd, d->d_name);
                isFolder = kind == S_IFDIR;
                notAFile = NotAFile(kind);
                regular = kind == S_IFREG;
            }
            // Only names that can be a companion's are looked at further.
            Companion companion = Companion::None;
            if (std::strchr("._TtDd", d->d_name[0]) != nullptr && d->d_name[0] != '\0') {
                companion = CompanionOf(folderFd, d->d_name, isFolder, regular);
            }
            if (companion != Companion::None) {
                isFolder = false;  // "__MACOSX" is never entered
            }
            entries_.push_back({static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(length),
                                isFolder, notAFile, companion});
            names_.insert(names_.end(), d->d_name, d->d_name + length);
        }
    }
}

}  // namespace spurfix::platform
