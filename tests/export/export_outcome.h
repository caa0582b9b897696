#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/in_out_error.h"
#include "export/file_writer.h"
#include "export/text_list.h"

namespace spurfix::test {

// What the user is told after `write` wrote `target`: "written", or the error's code and
// message, where the target's path reads ZIEL and the path of its folder ORDNER, so that a
// table of cases reads the same in every temporary folder.
inline std::string Outcome(const std::string& target, const std::function<void()>& write) {
    try {
        write();
        return "written";
    } catch (const EInOutError& error) {
        std::string message = error.what();
        const size_t slash = target.rfind('/');
        const std::pair<std::string, std::string_view> names[] = {
            {target, "ZIEL"},
            {slash == std::string::npos ? std::string() : target.substr(0, slash), "ORDNER"}};
        for (const auto& [path, name] : names) {
            for (size_t at = 0; !path.empty() && (at = message.find(path, at)) != std::string::npos;
                 at += name.size()) {
                message.replace(at, path.size(), name);
            }
        }
        return std::to_string(error.code()) + " " + message;
    }
}

// The outcome of writing the list as a text file.
inline std::string ExportOutcome(const std::string& target, const PreviewList& preview) {
    return Outcome(target, [&] {
        Unwatched quiet;
        exporting::TextListOutput().write(exporting::ExportList{&preview, {}, {}}, target, quiet);
    });
}

// The outcome of writing `bytes` as a file.
inline std::string BytesOutcome(const std::string& target, std::string_view bytes) {
    return Outcome(target, [&] {
        Unwatched quiet;
        exporting::WriteFile(target, bytes, quiet);
    });
}

}  // namespace spurfix::test
