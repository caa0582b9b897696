#include "export/output_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

// Whether the folder refuses this process a new entry. Asked after the writing failed,
// with the same rights the writing had (AT_EACCESS: the effective ones, capabilities
// included), so that a folder is only named where it is the cause.
bool FolderRefusesWriting(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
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

EInOutError TargetError(const std::string& target, const std::string& folder, int error) {
    const EInOutError base = EInOutError::FromErrno(error);
    if (error == EISDIR) {
        return CannotWrite(target, base.code(), "Dort liegt ein Ordner");
    }
    if ((error == EACCES || error == EPERM || error == EROFS) && FolderRefusesWriting(folder)) {
        return {base.code(), "In den Ordner " + Quoted(folder) +
                                 " kann nicht geschrieben werden: " + base.what() + "."};
    }
    return CannotWrite(target, base.code(), base.what());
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
