/*
 * Finds the mount that holds a path by reading /proc/self/mountinfo and matching the path's device
 * number, "major:minor", against each line's third field. MountIn scans line by line and takes the
 * type and source from after the " - " separator, since a varying count of optional fields comes
 * before it. MountOf stats the path first; the two type functions return only the type.
 */
#include "platform/mount_type.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

#include "platform/mountinfo_field.h"

namespace spurfix::platform {

namespace {

// The n-th field of a mountinfo line, counted from 0, fields separated by one space.
std::string_view Field(std::string_view line, size_t n) {
    size_t start = 0;
    for (; n > 0; --n) {
        start = line.find(' ', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    // On the last field find gives npos, and substr clamps: for "a b c" and n = 2, start is 4 and
    // the result is "c".
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

MountPlace MountIn(std::string_view mountinfo, std::string_view device) {
    // Fields: id parent major:minor root mount-point options [optional...] - type source
    // super-options. Mounts of one device share its type and source.
    while (!mountinfo.empty()) {
        const size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        // A last line without a newline consumes the rest, so the loop ends.
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        const size_t separator = line.find(" - ");
        if (separator != std::string_view::npos && Field(line, 2) == device) {
            const std::string_view after = line.substr(separator + 3);
            return {DecodeMountinfoField(Field(after, 0)), DecodeMountinfoField(Field(after, 1)),
                    DecodeMountinfoField(Field(line, 4))};
        }
    }
    // No line matched: every field is empty.
    return {};
}

std::string FileSystemTypeIn(std::string_view mountinfo, std::string_view device) {
    return MountIn(mountinfo, device).type;
}

MountPlace MountOf(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link yields the mount of its target.
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    std::ifstream file("/proc/self/mountinfo");
    std::ostringstream text;
    text << file.rdbuf();
    return MountIn(text.str(),
                   std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)));
}

std::string FileSystemTypeOf(const std::string& path) {
    return MountOf(path).type;
}

}  // namespace spurfix::platform
