/*
 * Checks EInOutError::FromErrno against a table of errno values, each with the code and message
 * the error must carry. Several errnos share one code and message: ENOENT, ENOTDIR, ENAMETOOLONG
 * and EINVAL all give 3. EIO and ENXIO get a message built around their own code, so EIO gives 5
 * like EACCES but not its message.
 */
#include "engine/in_out_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace spurfix {
namespace {

TEST(InOutError, ErrorsCarryTheirCodeAndGermanMessage) {
    struct ErrorCase {
        int errnoValue;
        int code;
        std::string message;
    };
    const ErrorCase cases[] = {
        {ENOENT, 3, "Ungültiger Dateiname"},
        {ENOTDIR, 3, "Ungültiger Dateiname"},
        {ENAMETOOLONG, 3, "Ungültiger Dateiname"},
        {EINVAL, 3, "Ungültiger Dateiname"},
        {EMFILE, 4, "Zu viele geöffnete Dateien"},
        {ENFILE, 4, "Zu viele geöffnete Dateien"},
        {EACCES, 5, "Dateizugriff verweigert"},
        {EPERM, 5, "Dateizugriff verweigert"},
        {EROFS, 5, "Dateizugriff verweigert"},
        {EISDIR, 5, "Dateizugriff verweigert"},
        {ETXTBSY, 5, "Dateizugriff verweigert"},
        {ENOSPC, 101, "Zu wenig Speicherplatz"},
        {EDQUOT, 101, "Zu wenig Speicherplatz"},
        {EFBIG, 223, "Die Datei überschreitet die erlaubte Dateigröße"},
        {EIO, 5, "E/A-Fehler 5"},
        {ENXIO, 6, "E/A-Fehler 6"},
    };
    for (const ErrorCase& c : cases) {
        const EInOutError error = EInOutError::FromErrno(c.errnoValue);
        EXPECT_EQ(error.code(), c.code) << c.errnoValue;
        // The errno is streamed into each failure so that a wrong row names itself.
        EXPECT_EQ(error.what(), c.message) << c.errnoValue;
    }
}

}  // namespace
}  // namespace spurfix
