#pragma once

// The messages of the outputs for the faults they share: one fault gives one message,
// whichever output meets it. Each names the file or folder it concerns and ends in its
// cause, the program's own German text for the system's error (EInOutError::FromErrno),
// which users know from the list file, or a plainer sentence where that text would
// mislead ("Ungültiger Dateiname" for a song that is gone).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/in_out_error.h"

namespace spurfix::exporting {

// A song of the list that cannot be read: `error` is the errno value, or 0 where the
// file is no longer what the list found (its size changed).
EInOutError SongError(const std::string& song, int error);
// A song of the list that is no regular file (a fifo, a device, a socket, or a link to
// one): it has no size to plan with, and reading it may never end.
EInOutError SongNotAFile(const std::string& song);
// Throws the song's error unless `mode` (of its stat) is a regular file's.
void ExpectSongFile(const std::string& song, unsigned int mode);

// The target the user chose (a file, or the copy's folder) cannot be written. `folder` is
// the folder the output was writing into when `error` came: where that folder refuses
// writing, the message names it instead of the target.
EInOutError TargetError(const std::string& target, const std::string& folder, int error);

// A file target that is one of the list's songs: writing would put the list in its place.
EInOutError TargetIsASong(const std::string& target);
// A copy's target is a file.
EInOutError CopyTargetIsAFile(const std::string& target);
// A copy's target is a folder that holds something already.
EInOutError CopyTargetNotEmpty(const std::string& target);
// A copy that does not fit the free space, found before anything is written.
EInOutError CopyDoesNotFit(const std::string& target, uint64_t needed, uint64_t free);
// A song of `size` bytes, more than ISO 9660 holds in one file (4 GiB less one byte).
EInOutError SongTooLargeForImage(const std::string& song, uint64_t size);
// libisofs could not make the image; `reason` is its own text.
EInOutError ImageNotMade(const std::string& target, std::string_view reason);

}  // namespace spurfix::exporting
