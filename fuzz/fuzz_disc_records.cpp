// Damaged discs: the bytes from the volume descriptors on (block 16), behind sixteen empty
// blocks, read as a disc of either name tree. Reading must end, without a crash, with
// folders that are paths below the root.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/disc_records.h"

namespace {
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("disc", MFD_CLOEXEC);
    Check(fd >= 0);
    const std::string empty(16 * 2048, '\0');
    Check(write(fd, empty.data(), empty.size()) == static_cast<ssize_t>(empty.size()));
    Check(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const spurfix::platform::DiscTrees trees = spurfix::platform::ReadDiscRecords(path);
    for (const auto* records : {&trees.joliet, &trees.iso9660}) {
        if (*records) {
            for (const auto& entry : (*records)->entries) {
                Check(entry.first.empty() || entry.first.back() == '/');
            }
        }
    }
    close(fd);
    return 0;
}
