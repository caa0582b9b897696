#pragma once

#include <string_view>

namespace spurfix {

// A line of the scan list taken apart: a folder's line ends in "/", a file's does not.
// Every part of the program that needs a line's folder, name or extension asks here, so
// that the list, the player's orders, the copy and the image agree on every name.
struct ScanLine {
    bool isFolder = false;
    // The folder the entry lies in, with its "/"; empty for a line without one.
    std::string_view folder;
    // The entry's own name: a file's name with its extension, a folder's without its "/".
    std::string_view name;
    // A file's extension: what follows the last "." of its name, without the dot, as it
    // is written (also for a name that is nothing but its extension, ".mp3"); empty
    // where the name has no dot, and for a folder.
    std::string_view extension;
    // A file's name without its extension and that dot; a folder's name.
    std::string_view stem;
};

[[nodiscard]] constexpr ScanLine SplitScanLine(std::string_view line) {
    ScanLine parts;
    parts.isFolder = !line.empty() && line.back() == '/';
    std::string_view path = line;
    if (parts.isFolder) {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    parts.folder = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
    parts.name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    parts.stem = parts.name;
    if (!parts.isFolder) {
        const size_t dot = parts.name.rfind('.');
        if (dot != std::string_view::npos) {
            parts.extension = parts.name.substr(dot + 1);
            parts.stem = parts.name.substr(0, dot);
        }
    }
    return parts;
}

// Whether a file's extension (as ScanLine gives it) is "mp3" in any case. No letter
// outside ASCII lower-cases to "mp3", so ASCII folding suffices.
[[nodiscard]] constexpr bool IsMp3Extension(std::string_view extension) {
    return extension.size() == 3 && (extension[0] | 0x20) == 'm' && (extension[1] | 0x20) == 'p' &&
           extension[2] == '3';
}

}  // namespace spurfix
