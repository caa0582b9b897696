#include "cli/batch_run.h"

#include <QString>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/stop_signals.h"
#include "cli/terminal_progress.h"
#include "core/job.h"
#include "core/left_out_remark.h"
#include "core/user_message.h"

namespace spurfix::cli {

namespace {

void Say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

int Stopped() {
    Say(QStringLiteral("Abgebrochen."));
    return 128 + StopSignal();
}

}  // namespace

int RunBatch(const BatchRequest& request) {
    StopOnSignals();
    core::Job job;
    job.setSource(request.folder);
    job.options() = request.options;
    job.output() = request.output;
    if (!job.sourceCanBeOpened()) {
        Say(QStringLiteral("Dieses Verzeichnis konnte nicht gelesen werden: %1")
                .arg(request.folderShown));
        return 1;
    }
    TerminalProgress progress;
    try {
        progress.begin("Einlesen", TerminalProgress::Kind::Reading);
        if (!job.read(progress)) {
            progress.end();
            return Stopped();
        }
        // The same word as the window's status: what was left out is no song.
        if (const QString leftOut = core::LeftOutRemark(job.counts()); !leftOut.isEmpty()) {
            progress.end();
            Say(leftOut);
        }
        if (job.songFactsMissing()) {
            progress.begin("Tags", TerminalProgress::Kind::Work);
            std::optional<core::SongFactsReading> facts = job.readMissingSongFacts(progress);
            if (!facts) {
                progress.end();
                return Stopped();
            }
            job.addSongFacts(std::move(*facts));
        }
        progress.begin("Liste", TerminalProgress::Kind::Work);
        job.setList(job.makeList(progress));
        // The preview's hint line: what the list asks of a player, or where paper and
        // player may disagree.
        if (const std::string hint = job.playerHint("Details mit --pruefen"); !hint.empty()) {
            progress.end();
            Say(QString::fromStdString(hint));
        }
        const exporting::OutputEntry& output = exporting::OutputOf(job.output().kind);
        progress.begin(std::string(output.workName), TerminalProgress::Kind::Work);
        const std::string remark = job.write(request.target, progress);
        progress.end();
        if (!remark.empty()) {
            Say(QString::fromStdString(remark));
        }
    } catch (const spurfix::Stopped&) {
        progress.end();
        return Stopped();
    } catch (const std::exception& error) {
        progress.end();
        Say(core::WithFullStop(core::UserMessage(error)));
        return 1;
    }
    // The list holds what could be read; the status says that it is not everything.
    if (const int32_t unreadable = job.counts().unreadableFolders; unreadable > 0) {
        Say(unreadable == 1
                ? QStringLiteral("Einlesen beendet; 1 Verzeichnis war nicht lesbar.")
                : QStringLiteral("Einlesen beendet; %1 Verzeichnisse waren nicht lesbar.")
                      .arg(unreadable));
        return 1;
    }
    return 0;
}

}  // namespace spurfix::cli
