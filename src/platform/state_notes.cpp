/*
 * Finds the folder for one kind of note under the user's state directory, creates a new note there
 * under a random name, and reads a note back as its list of zero-terminated fields.
 * CreateStateNote makes any missing folders before it opens the note. Both readers share one loop
 * that reads from offset 0, whatever the descriptor's position.
 */
#include "platform/state_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace spurfix::platform {

std::string StateNoteFolder(std::string_view kind) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/spurfix/" + std::string(kind);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/spurfix/" + std::string(kind);
    }
    return {};
}

int CreateStateNote(std::string_view kind, std::string& path) {
    const std::string folder = StateNoteFolder(kind);
    if (folder.empty()) {
        return -1;
    }
    // Each folder on the path is made in turn, from the top down, and mkdir errors are ignored: an
    // existing folder is fine, and any other failure shows up when open fails below.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    mkdir(folder.c_str(), 0700);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    path = folder + "/";
    // Twelve characters drawn from 36; O_EXCL makes open fail rather than reuse a note that
    // already has the name.
    for (int i = 0; i < 12; ++i) {
        path.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        path.clear();  // never another note's name
    }
    return fd;
}

std::vector<std::string> ReadNoteFields(int fd) {
    std::string text;
    char block[4096];
    // pread at text.size() always continues from the end of what was read, even on a descriptor
    // opened with O_APPEND; a read error ends the loop as end of file does.
    for (ssize_t got;
         (got = pread(fd, block, sizeof block, static_cast<off_t>(text.size()))) > 0;) {
        text.append(block, static_cast<size_t>(got));
    }
    std::vector<std::string> fields;
    // Bytes after the last zero byte form no field: "a\0b" gives the one field "a".
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

std::vector<std::string> ReadNoteFields(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    std::vector<std::string> fields = ReadNoteFields(fd);
    close(fd);
    return fields;
}

}  // namespace spurfix::platform
