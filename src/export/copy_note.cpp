#include "export/copy_note.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/safe_file.h"
#include "platform/state_notes.h"

namespace spurfix::exporting {

namespace {

constexpr std::string_view kNotes = "kopien";

bool Lock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

struct Note {
    std::string target;
    bool targetMade = false;
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

Note ReadNote(int fd) {
    Note note;
    for (const std::string& field : platform::ReadNoteFields(fd)) {
        if (field.empty()) {
            continue;
        }
        switch (field[0]) {
            case 'T':
                note.target = field.substr(1);
                break;
            case 'M':
                note.targetMade = true;
                break;
            case 'D':
                note.folders.push_back(field.substr(1));
                break;
            case 'F':
                note.files.push_back(field.substr(1));
                break;
            default:
                break;
        }
    }
    return note;
}

// Removes what the note says its copy made, below the target only: every step goes
// through a folder opened without following a link, and removes only a regular file or
// an empty folder.
void TakeBack(const Note& note) {
    const Descriptor root(open(note.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        return;
    }
    for (auto it = note.files.rbegin(); it != note.files.rend(); ++it) {
        const size_t slash = it->rfind('/');
        Descriptor below;
        int folder = root.get();
        if (slash != std::string::npos) {
            below = Descriptor(openat(root.get(), it->substr(0, slash).c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            folder = below.get();
        }
        const std::string name = slash == std::string::npos ? *it : it->substr(slash + 1);
        struct stat info {};
        if (folder >= 0 && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
    for (auto it = note.folders.rbegin(); it != note.folders.rend(); ++it) {
        unlinkat(root.get(), it->c_str(), AT_REMOVEDIR);
    }
    if (note.targetMade) {
        rmdir(note.target.c_str());  // only where nothing else is in it
    }
}

// Takes back the interrupted copies whose target is `only` (every one where empty).
std::vector<std::string> TakeBackNoted(const std::string& only) {
    std::vector<std::string> targets;
    const std::string folder = platform::StateNoteFolder(kNotes);
    DIR* notes = folder.empty() ? nullptr : opendir(folder.c_str());
    if (notes == nullptr) {
        return targets;
    }
    while (const dirent* entry = readdir(notes)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const Descriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0) {
            continue;
        }
        // Only a note of the target asked for is locked: another program that looks for
        // its own target's notes at the same moment never keeps this one from its lock.
        const Note note = ReadNote(fd.get());
        if (note.target.empty() || (!only.empty() && note.target != only) || !Lock(fd.get())) {
            continue;  // another target's, or its copy still runs
        }
        TakeBack(note);
        unlink(path.c_str());
        targets.push_back(note.target);
    }
    closedir(notes);
    return targets;
}

}  // namespace

CopyNote::CopyNote(const std::string& target, bool targetMade) {
    fd_ = Descriptor(platform::CreateStateNote(kNotes, path_));
    if (fd_.get() >= 0 && !Lock(fd_.get())) {
        fd_.reset();
        unlink(path_.c_str());
        path_.clear();
    }
    if (fd_.get() < 0) {
        return;  // no note: a kill's leftovers stay
    }
    add('T', target);
    if (targetMade) {
        add('M', {});
    }
}

CopyNote::~CopyNote() {
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

void CopyNote::folderMade(const std::string& name) {
    add('D', name);
}

void CopyNote::fileMade(const std::string& path) {
    add('F', path);
}

void CopyNote::add(char kind, const std::string& text) {
    if (fd_.get() < 0) {
        return;
    }
    std::string field(1, kind);
    field += text;
    field.push_back('\0');
    (void)!write(fd_.get(), field.data(), field.size());
}

std::string NotedTarget(const std::string& target) {
    std::string name = target;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    int error = 0;
    const std::string folder = platform::FolderOfFile(name, error);
    if (error != 0) {
        return {};
    }
    return (folder == "/" ? std::string() : folder) + "/" + name.substr(name.find_last_of('/') + 1);
}

bool TakeBackInterruptedCopiesInto(const std::string& target) {
    return !target.empty() && !TakeBackNoted(target).empty();
}

std::vector<std::string> TakeBackInterruptedCopies() {
    return TakeBackNoted({});
}

}  // namespace spurfix::exporting
