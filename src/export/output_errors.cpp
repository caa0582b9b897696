#include "export/output_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "export/numbered_copy.h"

namespace spurfix::exporting {

namespace {

std::string Quoted(std::string_view path) {
    return "„" + std::string(path) + "“";
}

// "„PATH“ kann nicht geschrieben werden: CAUSE." with the code of the system's error.
EInOutError CannotWrite(const std::string& target, int code, std::string_view cause) {
    return {code, Quoted(target) + " kann nicht geschrieben werden: " + std::string(cause) + "."};
}

// Why the folder refuses this process a new entry (EACCES, EPERM, EROFS), or 0. Asked
// after the writing failed, with the same rights the writing had (AT_EACCESS: the
// effective ones, capabilities included), so that a folder is only named where it is the
// cause.
int FolderRefusal(const std::string& folder) {
    if (folder.empty() || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        return 0;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
}

// Whether `target` is an existing file that this process may not write: write-protected
// by its mode or its immutable flag.
bool FileIsWriteProtected(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM);
}

// Where the target's folder is missing or a file: the cause named with the path the user
// gave, or nothing where the path is not the cause.
std::optional<std::string> MissingFolder(const std::string& target) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return std::nullopt;
    }
    const std::string folder = target.substr(0, slash);
    // The nearest part of the path that exists: a file there is the cause, else the
    // folder is missing.
    for (std::string part = folder; !part.empty();) {
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return Quoted(part) + " ist kein Ordner";
            }
            if (part == folder) {
                return std::nullopt;  // the folder is there: the path is not the cause
            }
            break;
        }
        const size_t cut = part.rfind('/');
        part = cut == std::string::npos ? std::string() : part.substr(0, std::max<size_t>(cut, 1));
        if (part == "/") {
            break;
        }
    }
    return "Den Ordner " + Quoted(folder) + " gibt es nicht";
}

}  // namespace

EInOutError SongError(const std::string& song, int error) {
    std::string cause;
    int code = 5;
    switch (error) {
        case 0:
            cause = "Die Datei hat sich während des Schreibens geändert";
            break;
        case ENOENT:
        case ENOTDIR:
            cause = "Die Datei gibt es nicht mehr";
            code = EInOutError::FromErrno(error).code();
            break;
        case EISDIR:
            cause = "Dort liegt jetzt ein Ordner";
            break;
        default: {
            const EInOutError base = EInOutError::FromErrno(error);
            cause = base.what();
            code = base.code();
        }
    }
    return {code, "Das Lied " + Quoted(song) + " kann nicht gelesen werden: " + cause + "."};
}

EInOutError SongNotAFile(const std::string& song) {
    return {5, "Das Lied " + Quoted(song) + " ist keine gewöhnliche Datei."};
}

void ExpectSongFile(const std::string& song, unsigned int mode) {
    if (S_ISDIR(mode)) {
        throw SongError(song, EISDIR);
    }
    if (!S_ISREG(mode)) {
        throw SongNotAFile(song);
    }
}

EInOutError TargetError(const std::string& target, const std::string& folder, int error) {
    const EInOutError base = EInOutError::FromErrno(error);
    const std::string readOnlyMedium = "Der Datenträger ist schreibgeschützt";
    switch (error) {
        case EISDIR:
            return CannotWrite(target, base.code(), "Dort liegt ein Ordner");
        case ENOENT:
        case ENOTDIR:
            if (const std::optional<std::string> missing = MissingFolder(target)) {
                return CannotWrite(target, base.code(), *missing);
            }
            break;
        case ENAMETOOLONG:
            return CannotWrite(target, base.code(), "Der Name ist zu lang");
        case ENXIO:
            // A fifo that no program reads from (or a device that is not there).
            return CannotWrite(target, base.code(), "Niemand liest, was dorthin geschrieben wird");
        case EINVAL:
            // A character that the file system does not take in a name (":" on a FAT stick).
            return CannotWrite(target, base.code(), "Diesen Namen nimmt das Dateisystem nicht an");
        case EACCES:
        case EPERM:
        case EROFS:
            if (const int refusal = FolderRefusal(folder); refusal != 0) {
                return {base.code(), "In den Ordner " + Quoted(folder) +
                                         " kann nicht geschrieben werden: " +
                                         (refusal == EROFS ? readOnlyMedium : base.what()) + "."};
            }
            if (error == EROFS) {
                return CannotWrite(target, base.code(), readOnlyMedium);
            }
            if (FileIsWriteProtected(target)) {
                return CannotWrite(target, base.code(), "Die Datei ist schreibgeschützt");
            }
            break;
        default:
            break;
    }
    return CannotWrite(target, base.code(), base.what());
}

EInOutError TargetIsASong(const std::string& target) {
    return CannotWrite(target, EInOutError::FromErrno(EEXIST).code(),
                       "Die Datei ist ein Lied der Liste und bleibt, wie sie ist");
}

EInOutError CopyTargetIsAFile(const std::string& target) {
    return CannotWrite(target, EInOutError::FromErrno(ENOTDIR).code(),
                       "Dort liegt eine Datei, kein Ordner");
}

EInOutError CopyTargetNotEmpty(const std::string& target) {
    return {17, "Das Verzeichnis " + Quoted(target) +
                    " ist nicht leer. Bitte wählen Sie ein leeres oder ein neues Verzeichnis "
                    "für die Kopie."};
}

EInOutError SongTooLargeForImage(const std::string& song, uint64_t size) {
    return {EInOutError::FromErrno(EFBIG).code(),
            "Das Lied " + Quoted(song) + " ist mit " + GermanSize(size) +
                " zu groß für ein CD-Abbild: eine Datei darf dort höchstens 4 GB groß sein."};
}

EInOutError CopyDoesNotFit(const std::string& target, uint64_t needed, uint64_t free) {
    const EInOutError base = EInOutError::FromErrno(ENOSPC);
    const EInOutError message = CannotWrite(target, base.code(), base.what());
    return {base.code(), std::string(message.what()) + " Die Kopie braucht " + GermanSize(needed) +
                             ", frei sind " + GermanSize(free) + "."};
}

EInOutError ImageNotMade(const std::string& target, std::string_view reason) {
    return CannotWrite(
        target, 1,
        "Das CD-Abbild konnte nicht erzeugt werden (libisofs: " + std::string(reason) + ")");
}

}  // namespace spurfix::exporting
