/*
 * Builds the remark on companion files a reading skipped, from the walk's counts: one German
 * sentence for macOS "._*" files and one for Windows files, each only when its count is above
 * zero, worded for one or with the count.
 */
#include "core/left_out_remark.h"

#include <QStringList>

namespace spurfix::core {

QString LeftOutRemark(const WalkCounts& counts) {
    QStringList sentences;
    if (counts.macCompanions > 0) {
        sentences << (counts.macCompanions == 1
                          ? QStringLiteral("1 Begleitdatei (._*) von macOS ausgelassen.")
                          : QStringLiteral("%1 Begleitdateien (._*) von macOS ausgelassen.")
                                .arg(counts.macCompanions));
    }
    if (counts.windowsCompanions > 0) {
        sentences << (counts.windowsCompanions == 1
                          ? QStringLiteral("1 Begleitdatei (Thumbs.db, desktop.ini) von Windows "
                                           "ausgelassen.")
                          : QStringLiteral("%1 Begleitdateien (Thumbs.db, desktop.ini) von "
                                           "Windows ausgelassen.")
                                .arg(counts.windowsCompanions));
    }
    // With both counts zero the list is empty and the join gives an empty string.
    return sentences.join(QLatin1Char(' '));
}

}  // namespace spurfix::core
