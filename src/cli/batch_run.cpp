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

// A path on one line: control characters (a newline in a name) written as "\n" or "\x1B".
std::string Printable(std::string_view path) {
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text.push_back(c);
        } else if (c == '\n') {
            text += "\\n";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// --pruefen: each song with findings on a line of its own on standard output, its path
// and then its reasons; 1 where there are any, or where a folder could not be read.
int ReportChecks(const core::Job& job) {
    size_t found = 0;
    size_t checked = 0;
    for (size_t line = 0; line < job.list().size(); ++line) {
        const SongCheck* check = job.songCheck(line);
        if (check == nullptr) {
            continue;
        }
        ++checked;
        if (check->stumbles == 0) {
            continue;
        }
        ++found;
        std::string text = Printable(job.scanList()[job.list().sourceLine(line)]);
        const char* separator = ": ";
        for (const std::string& reason : StumbleReasons(*check)) {
            text.append(separator).append(reason);
            separator = " ";
        }
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
    const QString songs = checked == 1 ? QStringLiteral("1 Lied geprüft")
                                       : QStringLiteral("%1 Lieder geprüft").arg(checked);
    Say(found == 0 ? songs + QStringLiteral(", nichts gefunden.")
                   : songs + QStringLiteral(", %1 mit Befund.").arg(found));
    if (const int32_t unreadable = job.counts().unreadableFolders; unreadable > 0) {
        Say(unreadable == 1
                ? QStringLiteral("1 Verzeichnis war nicht lesbar; seine Lieder sind nicht geprüft.")
                : QStringLiteral("%1 Verzeichnisse waren nicht lesbar; ihre Lieder sind nicht "
                                 "geprüft.")
                      .arg(unreadable));
        return 1;
    }
    return found == 0 ? 0 : 1;
}

}  // namespace

int RunBatch(const BatchRequest& request) {
    StopOnSignals();
    core::Job job;
    job.setSource(request.folder);
    job.options() = request.options;
    if (request.checkOnly) {
        // The check runs while the songs' tags are read.
        job.options().titlesFromTags = true;
        job.options().checkSongs = true;
    }
    job.output() = request.output;
    if (!job.sourceCanBeOpened()) {
        Say(QStringLiteral("Dieses Verzeichnis konnte nicht gelesen werden: %1")
                .arg(request.folderShown));
        // The check's 1 means findings: a folder it cannot check is a wrong argument.
        return request.checkOnly ? 2 : 1;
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
            progress.begin(request.checkOnly ? "Prüfen" : "Tags", TerminalProgress::Kind::Work);
            std::optional<core::SongFactsReading> facts = job.readMissingSongFacts(progress);
            if (!facts) {
                progress.end();
                return Stopped();
            }
            job.addSongFacts(std::move(*facts));
        }
        progress.begin("Liste", TerminalProgress::Kind::Work);
        job.setList(job.makeList(progress));
        if (request.checkOnly) {
            progress.end();
            return ReportChecks(job);
        }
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
