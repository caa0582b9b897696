#include "export/text_list.h"

#include "export/file_writer.h"

namespace spurfix::exporting {

namespace {

// The lines, each ended by CR LF, made as they are written: the list is not copied.
FileBytes ListFileBytes(const PreviewList& lines) {
    uint64_t size = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        size += lines.textLength(i) + 2;
    }
    return {size, [&lines](ByteStream& out) {
                std::string scratch;
                for (size_t i = 0; i < lines.size(); ++i) {
                    out.put(lines.text(i, scratch));
                    out.put("\r\n");
                }
            }};
}

}  // namespace

std::string TextListOutput::write(const ExportList& list, const std::string& target,
                                  Progress& progress) const {
    WriteFile(target, ListFileBytes(*list.lines), progress);
    return {};
}

}  // namespace spurfix::exporting
