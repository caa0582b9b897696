// Measures Spurfix side by side with the tools a user would pick instead, on generated
// music libraries. Every comparison is a series of pairs run back to back, the order
// alternating; a row gives the median of the per-pair ratios with their min and max,
// wall time and CPU time, and the machine's load before and after.
//
// Usage: spurfix_bench [--large] [--preview-only] [--image-only] [--runs N] [--data DIR]
//                      [--results FILE]
//        spurfix_bench --window-reading DIR   (one reading through the window, to time as a whole)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/job.h"
#include "engine/directory_walk.h"
#include "engine/list_assembly.h"
#include "engine/player_order.h"
#include "export/pdf/cd_insert.h"
#include "export/text_list.h"
#include "library_tree.h"
#include "measure.h"
#include "platform/collation.h"
#include "ui/about_dialog.h"
#include "ui/choose_dir_dialog.h"
#include "ui/dialog_seam.h"
#include "ui/preview_model.h"
#include "ui/spurfix_application.h"
#include "ui/tform1.h"

// The current environment is handed on unchanged to the processes started through posix_spawn and
// posix_spawnp below.
extern char** environ;

namespace spurfix::bench {
namespace {

// Wall and CPU seconds of one run, and the peak resident set where a process was run.
struct Cost {
    // Seconds of the whole run, from start to end.
    double wall = 0;
    // User plus system seconds.
    double cpu = 0;
    // Stays 0 for work measured in this process. Process fills it from the child's ru_maxrss,
    // which Linux gives in KiB.
    long peakKb = 0;
};

// readlink does not add a terminating zero, so the returned length bounds the string. If readlink
// fails, the bare program name is used instead.
std::string SelfPath() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "spurfix_bench";
}

// Seconds and microseconds are summed separately. A microsecond sum above a million is still
// correct after dividing by 1e6.
double CpuSecondsOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The cost of work done in this process, all its threads included.
Cost InProcess(const std::function<void()>& work) {
    // RUSAGE_SELF counts every thread of this process but no child process, so work that starts
    // processes belongs in Process instead.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    work();
    Cost cost;
    cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    cost.cpu = CpuSecondsOf(after) - CpuSecondsOf(before);
    return cost;
}

// The cost of a process, its children included (wait4 counts the ones it waited for).
// It is started by a fresh copy of this program, which measures it: a process started
// from this one would count this one's memory as its own peak.
Cost Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    // Runs "<this program> --rusage-of <command...>". main sends that form to RusageOf before any
    // Qt setup.
    std::vector<std::string> all = {SelfPath(), "--rusage-of"};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& arg : all) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    // The entries of extraEnv come before the inherited ones.
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    std::vector<char*> env;
    for (std::string& e : envText) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    int channel[2];
    Cost cost;
    if (pipe(channel) != 0) {
        return cost;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child closes the read end, which it
    // does not use.
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end right after the spawn, so read sees end of file once the
    // child exits rather than blocking for ever.
    close(channel[1]);
    char text[128] = {};
    size_t got = 0;
    // Reads until end of file or until the buffer is full. The buffer is zero-filled and one byte
    // is kept free, so the text stays terminated for the parse.
    for (ssize_t n; started && (n = read(channel[0], text + got, sizeof text - 1 - got)) > 0;) {
        got += static_cast<size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    if (started) {
        waitpid(pid, &status, 0);
    }
    // Reads the three numbers RusageOf printed. Any field that cannot be parsed stays 0.
    std::istringstream(text) >> cost.wall >> cost.cpu >> cost.peakKb;
    // A failed start or non-zero exit is only reported. The cost is still returned and lands in
    // the table.
    if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
    }
    return cost;
}

// In the fresh copy: runs the command with its output thrown away, and prints its wall
// and CPU seconds and its peak resident set in KiB.
int RusageOf(char** argv) {
    // The clock starts before fork, so the wall time includes fork and exec of the measured
    // command.
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Output goes to /dev/null so that writing it to a terminal does not enter the timing.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // execvp searches PATH, so "sh" or a bare tool name works. Exit code 127 marks a failed
        // exec.
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.6f %.6f %ld\n", wall, CpuSecondsOf(usage), usage.ru_maxrss);
    // The command's exit status is passed on, so Process sees its failure. A death by signal
    // becomes 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs the text through sh -c, so pipes and redirections in it work. The peer's cost then includes
// the shell.
std::vector<std::string> Shell(const std::string& command) {
    return {"sh", "-c", command};
}

// Takes the first "model name" line of /proc/cpuinfo and the text after its ": ". Memory is
// rounded down to whole GiB, so 15.6 GiB prints as 15.
std::string MachineDescription() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::string model = "unknown processor";
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname name{};
    uname(&name);
    std::ostringstream out;
    out << model << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " cores, "
        << sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) / (1024 * 1024 * 1024) << " GiB, Linux "
        << name.release;
    return out.str();
}

std::string Commit() {
    // SPURFIX_SOURCE_DIR is pasted in as a string literal, so the macro must expand to a quoted
    // string.
    const std::string command =
        "git -C '" SPURFIX_SOURCE_DIR "' describe --always --dirty --abbrev=12 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char text[64] = {};
    // A missing git, a folder that is not a repository, or empty output all give "unknown".
    if (!pipe || std::fgets(text, sizeof text, pipe.get()) == nullptr) {
        return "unknown";
    }
    std::string commit = text;
    // Keeps only the first line of the output, with its newline removed.
    commit.erase(commit.find_last_not_of("\n") + 1);
    return commit;
}

std::string SpurfixExecutable() {
    // The benchmark lies in build/bench/, the program in build/.
    const std::string self = SelfPath();
    return self.substr(0, self.rfind('/')) + "/../spurfix";
}

// Answers the export's dialogs: the file name, then OK.
class BenchPrompter : public ui::Prompter {
  public:
    // Every save dialog gets this name, and every message box is answered OK, so exports run
    // without anyone at the keyboard.
    QString fileName;
    ui::Answer message(ui::BoxKind, const QString&) override { return ui::Answer::Ok; }
    std::optional<QString> askSaveFileName(const ui::SaveRequest&) override { return fileName; }
};

struct Window {
    ui::TForm1 form;
    ui::TChooseDirDialog chooser;
    ui::TForm2 about;
    Window() {
        // The dialogs are attached before the first show.
        form.attachDialogs(&chooser, &about);
        // The window sees one fixed disk, whatever the machine has mounted.
        form.setDriveSource([] {
            return std::vector<platform::Drive>{{"/", platform::DriveType::FixedDisk}};
        });
        form.show();
    }
    // Opens the folder and then clicks through to the reading. StopLatencies and the timings take
    // the moment this returns as the reading's end.
    void read(const std::string& tree) {
        form.openFolder(tree);
        form.ForwardToInputClick();
        form.StartInputPanelClick();
    }
};

class Table {
  public:
    // Each line is both printed as it comes and kept for the report.
    explicit Table(std::string heading) {
        line("\n### " + heading + "\n");
        line(
            "| row | Spurfix wall | peer wall | ratio wall: median (min-max) | Spurfix CPU | "
            "peer CPU | ratio CPU: median (min-max) |");
        line("|---|---|---|---|---|---|---|");
    }
    // Pairs the two series index by index, up to the shorter one. For example, 120 ms against 80
    // ms gives a ratio of 1.50. The peer's CPU time is floored at 1 µs so a peer using almost none
    // cannot divide by zero.
    void pairRow(const std::string& what, const std::vector<Cost>& ours,
                 const std::vector<Cost>& peer) {
        std::vector<double> wallRatio;
        std::vector<double> cpuRatio;
        std::vector<double> ourWall, ourCpu, peerWall, peerCpu;
        for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
            wallRatio.push_back(ours[i].wall / peer[i].wall);
            cpuRatio.push_back(ours[i].cpu / std::max(peer[i].cpu, 1e-6));
            ourWall.push_back(ours[i].wall);
            ourCpu.push_back(ours[i].cpu);
            peerWall.push_back(peer[i].wall);
            peerCpu.push_back(peer[i].cpu);
        }
        const Spread w = SpreadOf(wallRatio);
        const Spread c = SpreadOf(cpuRatio);
        char text[512];
        std::snprintf(text, sizeof text,
                      "| %s | %.0f ms | %.0f ms | **%.2f** (%.2f-%.2f) | %.0f ms | %.0f ms | "
                      "**%.2f** (%.2f-%.2f) |",
                      what.c_str(), SpreadOf(ourWall).median * 1000,
                      SpreadOf(peerWall).median * 1000, w.median, w.min, w.max,
                      SpreadOf(ourCpu).median * 1000, SpreadOf(peerCpu).median * 1000, c.median,
                      c.min, c.max);
        line(text);
    }
    // For rows without a peer: the peer and ratio columns stay empty, and the wall and CPU columns
    // carry their min and max.
    void soloRow(const std::string& what, const std::vector<Cost>& ours) {
        std::vector<double> wall, cpu;
        for (const Cost& cost : ours) {
            wall.push_back(cost.wall);
            cpu.push_back(cost.cpu);
        }
        const Spread w = SpreadOf(wall);
        const Spread c = SpreadOf(cpu);
        char text[512];
        std::snprintf(text, sizeof text,
                      "| %s | %.0f ms (%.0f-%.0f) | | | %.0f ms (%.0f-%.0f) | | |", what.c_str(),
                      w.median * 1000, w.min * 1000, w.max * 1000, c.median * 1000, c.min * 1000,
                      c.max * 1000);
        line(text);
    }
    void note(const std::string& text) { line("\n" + text); }
    [[nodiscard]] std::string text() const { return text_.str(); }

  private:
    // The flush makes each row visible while the remaining, long measurements still run.
    void line(const std::string& text) {
        text_ << text << "\n";
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    std::ostringstream text_;
};

// Runs `ours` and `peer` in pairs, the order alternating.
void Pairs(int runs, const std::function<Cost()>& ours, const std::function<Cost()>& peer,
           std::vector<Cost>& ourCosts, std::vector<Cost>& peerCosts) {
    // Even runs start with the peer and odd runs with ours. With 7 runs the peer goes first four
    // times, so an odd count favours neither side by more than one run.
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            peerCosts.push_back(peer());
            ourCosts.push_back(ours());
        } else {
            ourCosts.push_back(ours());
            peerCosts.push_back(peer());
        }
    }
}

// The stop button clicked while a reading runs, the click arriving from outside the
// program as a mouse click does: through a descriptor that the event loop watches,
// written by another thread. From the write to the end of the reading.
std::vector<double> StopLatencies(Window& window, const std::string& tree, double readingSeconds,
                                  int stops) {
    std::vector<double> latencies;
    for (int i = 0; i < stops; ++i) {
        // Each click gets a fresh pipe and notifier, so a byte left over from one click cannot
        // trigger the next.
        int channel[2];
        if (pipe(channel) != 0) {
            break;
        }
        Clock::time_point clicked;
        QSocketNotifier notifier(channel[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char byte = 0;
            (void)!read(channel[0], &byte, 1);
            // Disabling the notifier makes sure a click is delivered only once.
            notifier.setEnabled(false);
            QPushButton* stop = window.form.StopInput;
            const QPointF at = stop->rect().center();
            // Press and release at the button's centre make the button emit its click as a real
            // mouse click would.
            QMouseEvent press(QEvent::MouseButtonPress, at, stop->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, stop->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(stop, &press);
            QApplication::sendEvent(stop, &release);
        });
        // Somewhere between a fifth and four fifths into the reading.
        const auto delay = std::chrono::duration<double>(readingSeconds * (0.2 + 0.6 * i / stops));
        std::thread clicker([&] {
            std::this_thread::sleep_for(delay);
            clicked = Clock::now();
            (void)!write(channel[1], "x", 1);
        });
        window.read(tree);
        const auto ended = Clock::now();
        // The clicker is joined before the pipe is closed, so its write never meets a closed
        // descriptor, and its value for clicked is visible here.
        clicker.join();
        // Only readings that ended through the stop count. Readings that finished before the click
        // came are dropped.
        if (window.form.InputText->text() == QStringLiteral("Einlesen abgebrochen!")) {
            latencies.push_back(std::chrono::duration<double>(ended - clicked).count());
        }
        close(channel[0]);
        close(channel[1]);
    }
    return latencies;
}

void Measure(const std::string& tree, size_t entries, int runs, const std::string& scratch,
             std::ostringstream& report) {
    Table table(std::to_string(entries) + " entries, " + std::to_string(runs) +
                " pairs a row, warm cache");
    // All peers follow links, as the walk does, and all write their output nowhere.
    const std::string findL = "find -L '" + tree + "' > /dev/null";
    const std::string bfsL = "bfs -L '" + tree + "' > /dev/null";
    const std::string pipeline =
        "find -L '" + tree + "' | sort -f > '" + scratch + "/pipeline.txt'";
    Process(Shell(findL));  // warms the cache
    const std::string loadBefore = LoadAverage();

    spurfix::Unwatched observer;
    ScanList scanList;
    // Every walk reads into the same scanList. The later CD insert and memory figures use it as
    // the last walk left it.
    auto walk = [&] { return InProcess([&] { ReadSource(tree + "/", scanList, observer); }); };
    std::vector<Cost> walkVsFind, find, walkVsBfs, bfs;
    Pairs(
        runs, walk, [&] { return Process(Shell(findL)); }, walkVsFind, find);
    table.pairRow("engine walk / `find -L`", walkVsFind, find);
    Pairs(
        runs, walk, [&] { return Process(Shell(bfsL)); }, walkVsBfs, bfs);
    table.pairRow("engine walk / `bfs -L`", walkVsBfs, bfs);

    BenchPrompter prompter;
    prompter.fileName = QString::fromStdString(scratch + "/spurfix.txt");
    // The prompter is set before the window exists and cleared only after the window has gone.
    ui::SetPrompter(&prompter);
    auto window = std::make_unique<Window>();
    std::vector<Cost> reading, findAgain;
    Pairs(
        runs, [&] { return InProcess([&] { window->read(tree); }); },
        [&] { return Process(Shell(findL)); }, reading, findAgain);
    table.pairRow("reading through the window / `find -L`", reading, findAgain);

    const std::string spurfix = SpurfixExecutable();
    std::vector<Cost> job, sortPipeline;
    Pairs(
        runs,
        [&] {
            // The whole job runs as its own process through the command line, so its peak memory
            // can be measured.
            return Process({spurfix, "--ausgabe", scratch + "/job.txt", tree}, {});
        },
        [&] { return Process(Shell(pipeline)); }, job, sortPipeline);
    table.pairRow("whole job, one process / `find -L | sort -f > file`", job, sortPipeline);

    std::vector<Cost> sorted, exported;
    for (int run = 0; run < runs; ++run) {
        // Sorting is switched on for each run before the preview is built, so every run builds the
        // sorted preview.
        window->form.CheckSortData->setChecked(true);
        sorted.push_back(InProcess([&] { window->form.ForwardToPreviewClick(); }));
        exported.push_back(InProcess([&] {
            Unwatched quiet;
            exporting::TextListOutput().write(
                exporting::ExportList{&window->form.previewModel().lines(), {}, {}},
                scratch + "/export.txt", quiet);
        }));
    }
    table.soloRow("sorted preview", sorted);
    table.soloRow("export of the sorted preview", exported);
    // A CD insert of 3,000 lines: the preview of the first scan lines.
    {
        ScanList first;
        // Takes up to 3,200 scan lines, which the preview turns into about 3,000 lines with
        // headings.
        for (size_t i = 0; i < scanList.size() && first.size() < 3200; ++i) {
            first.append(scanList[i]);
        }
        ListOptions options;
        const platform::Collator collator(platform::CollationLocaleFromEnvironment());
        const PreviewList small =
            BuildPreview(first, static_cast<int32_t>(first.size()), options, collator);
        std::vector<Cost> smallInsert;
        QByteArray smallPdf;
        for (int run = 0; run < runs; ++run) {
            smallInsert.push_back(InProcess([&] {
                Unwatched quiet;
                smallPdf = exporting::RenderCdInsert(small, QStringLiteral("CD"), nullptr, quiet);
            }));
        }
        table.soloRow("CD insert (PDF) of " + std::to_string(small.size()) + " lines, " +
                          std::to_string(smallPdf.size() / 1024) + " KiB",
                      smallInsert);
    }
    std::vector<Cost> insert;
    QByteArray pdf;
    // The insert of the whole sorted preview runs at most three times, whatever --runs says.
    for (int run = 0; run < std::min(runs, 3); ++run) {
        insert.push_back(InProcess([&] {
            Unwatched quiet;
            pdf = exporting::RenderCdInsert(window->form.previewModel().lines(),
                                            QStringLiteral("CD"), nullptr, quiet);
        }));
    }
    table.soloRow(
        "CD insert (PDF) of the sorted preview, " + std::to_string(pdf.size() / 1024) + " KiB",
        insert);

    // Memory of the whole job: its peak beyond an idle start, less the path text.
    size_t pathBytes = 0;
    for (size_t i = 0; i < scanList.size(); ++i) {
        pathBytes += scanList[i].size();
    }
    Process(Shell("mkdir -p '" + scratch + "/empty'"));
    // The same job over an empty folder gives the memory of a start that holds no list.
    const Cost idle =
        Process({spurfix, "--ausgabe", scratch + "/idle.txt", scratch + "/empty"}, {});
    std::vector<double> peaks;
    for (const Cost& cost : job) {
        peaks.push_back(static_cast<double>(cost.peakKb));
    }
    // The growth is in bytes. For example, a 300 MiB peak, a 100 MiB idle start and 80 MiB of path
    // text over 1,000,000 lines give (209,715,200 − 83,886,080) / 1,000,000, about 126 bytes per
    // entry.
    const double growth = (SpreadOf(peaks).median - static_cast<double>(idle.peakKb)) * 1024;
    char memory[256];
    std::snprintf(memory, sizeof memory,
                  "Memory of the whole job: peak %.0f MiB, an idle start %.0f MiB, path text "
                  "%.0f MiB for %zu lines: **%.0f bytes per entry beyond the path text**.",
                  SpreadOf(peaks).median / 1024, static_cast<double>(idle.peakKb) / 1024,
                  static_cast<double>(pathBytes) / (1024 * 1024), scanList.size(),
                  (growth - static_cast<double>(pathBytes)) /
                      static_cast<double>(std::max<size_t>(scanList.size(), 1)));
    table.note(memory);

    // Stops under load: another process keeps one core busy.
    const double readingSeconds = SpreadOf([&] {
                                      std::vector<double> w;
                                      for (const Cost& c : reading)
                                          w.push_back(c.wall);
                                      return w;
                                  }())
                                      .median;
    pid_t load = 0;
    // The busy loop runs in its own shell process until it is killed.
    const char* busy[] = {"sh", "-c", "while :; do :; done", nullptr};
    posix_spawnp(&load, "sh", nullptr, nullptr, const_cast<char**>(busy), environ);
    const std::vector<double> stops = StopLatencies(*window, tree, readingSeconds, 10);
    // The load is killed and reaped before the results are formatted.
    kill(load, SIGKILL);
    waitpid(load, nullptr, 0);
    const Spread s = SpreadOf(stops);
    char stopText[256];
    std::snprintf(stopText, sizeof stopText,
                  "Stop under load (a second process keeps a core busy), %zu clicks: median "
                  "%.1f ms, **worst %.1f ms**, best %.1f ms.",
                  stops.size(), s.median * 1000, s.max * 1000, s.min * 1000);
    table.note(stopText);
    // The window is destroyed before the prompter is cleared.
    window.reset();
    ui::SetPrompter(nullptr);
    table.note("Load before: " + loadBefore + "; after: " + LoadAverage() + ".");
    report << table.text();
}

// A scan list of about a million entries as a reading of a music library delivers it:
// artist folders with two loose songs beside ten album folders of eleven songs and a
// cover, entries in no order of their names.
ScanList LibraryScanList() {
    // Each artist adds its folder, two singles and ten albums of one folder, eleven tracks and one
    // cover each: 133 entries, or 1,010,800 for 7,600 artists.
    ScanList scanList;
    const std::string root = "/media/cd/Musik/";
    for (int artist = 0; artist < 7600; ++artist) {
        const std::string artistFolder =
            root + "K\xc3\xbcnstler " + std::to_string((artist * 7919) % 7600) + "/";
        scanList.append(artistFolder);
        scanList.append(artistFolder, "Single B.mp3");
        for (int album = 0; album < 10; ++album) {
            const std::string albumFolder =
                artistFolder + "Album " + std::to_string((album * 7) % 10) + "/";
            scanList.append(albumFolder);
            for (int track = 0; track < 11; ++track) {
                // Multiplying by 5 modulo 11 gives track numbers 1 to 11, each once, out of order.
                // Numbers below 10 get a leading zero.
                const int number = (track * 5) % 11 + 1;
                scanList.append(albumFolder, (number < 10 ? "0" : "") + std::to_string(number) +
                                                 " - Titel " + std::to_string(number) + ".mp3");
            }
            scanList.append(albumFolder, "cover.jpg");
        }
        // Added after the albums, while Single B came first, so the songs are not in name order.
        scanList.append(artistFolder, "Single A.mp3");
    }
    return scanList;
}

// The list of a million entries built in the player's orders beside the list built
// sorted, as "wie eingelesen" does with "Verzeichnisse und Dateien sortieren".
void MeasureOrders(int runs, std::ostringstream& report) {
    const ScanList scanList = LibraryScanList();
    Table table(std::to_string(scanList.size()) + " entries in memory, the whole list build, " +
                std::to_string(runs) + " pairs a row");
    const std::string loadBefore = LoadAverage();
    const platform::Collator collator(platform::CollationLocaleFromEnvironment());
    const auto filesFound = static_cast<int32_t>(scanList.size());
    // The baseline is the list built with default options, sorted, on an ext4 source.
    const auto sort = [&] {
        return InProcess([&] {
            (void)BuildPreview(scanList, filesFound, ListOptions{}, collator,
                               {"/media/cd/Musik/", "ext4"});
        });
    };
    // Each order is measured twice, once as the list to burn (source on ext4) and once as read
    // from a disc (source on iso9660).
    const struct {
        const char* what;
        PlayOrder order;
        const char* fileSystem;
    } rows[] = {
        {"\"CD-Spieler: Ordner f\xc3\xbcr Ordner\", to burn (ISO 9660 record order) / sorted",
         PlayOrder::FolderByFolder, "ext4"},
        {"\"Autoradio: Ebene f\xc3\xbcr Ebene\", to burn (ISO 9660 record order) / sorted",
         PlayOrder::LevelByLevel, "ext4"},
        {"\"CD-Spieler: Ordner f\xc3\xbcr Ordner\", from a disc (its own order) / sorted",
         PlayOrder::FolderByFolder, "iso9660"},
        {"\"Autoradio: Ebene f\xc3\xbcr Ebene\", from a disc (its own order) / sorted",
         PlayOrder::LevelByLevel, "iso9660"},
    };
    for (const auto& row : rows) {
        std::vector<Cost> reorder, sorted;
        Pairs(
            runs,
            [&] {
                return InProcess([&] {
                    ListOptions options;
                    options.order = row.order;
                    (void)BuildPreview(scanList, filesFound, options, collator,
                                       {"/media/cd/Musik/", row.fileSystem});
                });
            },
            sort, reorder, sorted);
        table.pairRow(row.what, reorder, sorted);
    }
    table.note("Load before: " + loadBefore + "; after: " + LoadAverage() + ".");
    report << table.text();
}

// The sorted preview of a million entries: the build as it ran before on the window's
// thread, without progress, beside the build with its progress and stop checks; then
// the whole "Weiter" to the preview through the window, which builds beside its thread;
// then stops asked for at random moments, from another thread as "Abbrechen" does, to
// the moment the build has ended.
class BenchBuildProgress : public Progress {
  public:
    // Only the count of done work is kept; the total is ignored.
    void report(uint64_t done, uint64_t total) override {
        done_.store(done, std::memory_order_relaxed);
        (void)total;
    }
    [[nodiscard]] bool stopRequested() const override {
        return stop.load(std::memory_order_relaxed);
    }
    // Set from another thread. stopRequested reads it with relaxed order.
    std::atomic<bool> stop{false};

  private:
    std::atomic<uint64_t> done_{0};
};

void MeasurePreview(int runs, const std::string& data, std::ostringstream& report) {
    const ScanList scanList = LibraryScanList();
    Table table("The sorted preview of " + std::to_string(scanList.size()) +
                " entries in memory, " + std::to_string(runs) + " pairs a row");
    const std::string loadBefore = LoadAverage();
    const platform::Collator collator(platform::CollationLocaleFromEnvironment());
    // Both sides of each pair use these same options.
    ListOptions options;  // sorted, headings, numbered: the wizard's defaults
    const auto filesFound = static_cast<int32_t>(scanList.size());
    std::vector<Cost> withChecks, plain;
    // The only difference between the two sides is the progress object passed to the build.
    Pairs(
        runs,
        [&] {
            return InProcess([&] {
                BenchBuildProgress progress;
                (void)BuildPreview(scanList, filesFound, options, collator, {}, nullptr, nullptr,
                                   &progress);
            });
        },
        [&] {
            return InProcess([&] { (void)BuildPreview(scanList, filesFound, options, collator); });
        },
        withChecks, plain);
    table.pairRow("sorted preview with progress and stop checks / without (the build as before)",
                  withChecks, plain);

    // Through the window: the generated library of a million files read, then "Weiter".
    {
        BenchPrompter prompter;
        ui::SetPrompter(&prompter);
        auto window = std::make_unique<Window>();
        const std::string library = data + "/library-1m";
        // 8,000 artists of 10 albums with 11 tracks each. Made once and reused on later runs.
        EnsureLibrary(library, {8000, 10, 11});
        // The library is read once. The runs repeat only the step to the preview.
        window->read(library);
        window->form.CheckSortData->setChecked(true);
        std::vector<Cost> shown;
        int panelsSeen = 0;
        for (int run = 0; run < runs; ++run) {
            // Going back to the folders page makes each run's "Weiter" start from the same page.
            window->form.PageControl1->setCurrentWidget(window->form.Sheet_Dirs);
            // The window's own timer fires while the list is built.
            int ticks = 0;
            QTimer ticking;
            ticking.setInterval(10);
            // A tick counts only while the window reports background work. Ticks arrive only if
            // the event loop keeps running during the build.
            QObject::connect(&ticking, &QTimer::timeout,
                             [&] { ticks += window->form.isWorkingInBackground(); });
            ticking.start();
            shown.push_back(InProcess([&] { window->form.ForwardToPreviewClick(); }));
            // Counts runs in which the timer fired at least once during the build.
            panelsSeen += ticks > 0;
        }
        table.soloRow(
            "sorted preview of the million-file library read through the window (\"Weiter\", built "
            "beside its thread)",
            shown);
        table.note("The window's timer fired during the build in " + std::to_string(panelsSeen) +
                   " of " + std::to_string(runs) + " runs.");
        window.reset();
        ui::SetPrompter(nullptr);
    }

    // Stops at random moments of the build, asked for from another thread.
    std::vector<double> plainWalls;
    for (const Cost& cost : plain) {
        plainWalls.push_back(cost.wall);
    }
    const double buildSeconds = SpreadOf(plainWalls).median;
    // A fixed seed repeats the same stop moments on every run of the benchmark.
    std::mt19937 random(20261211);
    // Early enough that under load a build rarely ends before its stop; ten stops.
    std::uniform_real_distribution<double> moment(0.02, 0.6);
    std::vector<double> latencies;
    int completed = 0;
    // At most 30 builds, ending early once 10 of them have been stopped.
    for (int i = 0; i < 30 && latencies.size() < 10; ++i) {
        BenchBuildProgress progress;
        Clock::time_point asked;
        // For example, a 0.8 s median build and a drawn moment of 0.3 give a stop after 0.24 s.
        const auto delay = std::chrono::duration<double>(buildSeconds * moment(random));
        std::thread asker([&] {
            std::this_thread::sleep_for(delay);
            asked = Clock::now();
            progress.stop.store(true, std::memory_order_relaxed);
        });
        bool stopped = false;
        try {
            (void)BuildPreview(scanList, filesFound, options, collator, {}, nullptr, nullptr,
                               &progress);
        } catch (const Stopped&) {
            stopped = true;
        }
        const auto ended = Clock::now();
        // asked is read only after the join, so the value the asker wrote is visible.
        asker.join();
        if (stopped) {
            latencies.push_back(std::chrono::duration<double>(ended - asked).count());
        } else {
            ++completed;
        }
    }
    const Spread s = SpreadOf(latencies);
    char stopText[320];
    std::snprintf(stopText, sizeof stopText,
                  "Stop of the build, %zu stops at random moments (%d builds ended before their "
                  "stop): from the request to the build's end median %.2f ms, **worst %.2f ms**, "
                  "best %.2f ms. Through the window a click waits in addition for its next look "
                  "at the work, every 16 ms.",
                  latencies.size(), completed, s.median * 1000, s.max * 1000, s.min * 1000);
    table.note(stopText);
    table.note("Load before: " + loadBefore + "; after: " + LoadAverage() + ".");
    report << table.text();
}

// The walk's open descriptors at their peak, counted in /proc/self/fd by a thread that
// looks every 0.2 ms while the walk runs, beside what was open before it.
void MeasureDescriptors(const std::string& data, bool large, std::ostringstream& report) {
    // Counts the entries of /proc/self/fd as readdir lists them. The same count is taken before
    // and during the walk, so the last column is a difference.
    auto openNow = [] {
        size_t count = 0;
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (readdir(fds) != nullptr) {
                ++count;
            }
            closedir(fds);
        }
        return count;
    };
    const std::string chain = data + "/link-chain";
    // The chain is made only once, checked by its start link.
    if (access((chain + "/quelle/start").c_str(), F_OK) != 0) {
        // 2,000 folders, each reached only through a link from the one before.
        Process(Shell("mkdir -p '" + chain + "/quelle/kette'"));
        // Each folder holds one song and a relative link "next" to the folder after it, so the
        // walk reaches folder i only through i links.
        for (int i = 0; i < 2000; ++i) {
            const std::string folder = chain + "/quelle/kette/d" + std::to_string(i);
            mkdir(folder.c_str(), 0755);
            close(open((folder + "/lied.mp3").c_str(), O_WRONLY | O_CREAT, 0644));
            (void)!symlink(("../d" + std::to_string(i + 1)).c_str(), (folder + "/next").c_str());
        }
        (void)!symlink("kette/d0", (chain + "/quelle/start").c_str());
    }
    std::vector<std::pair<std::string, std::string>> trees{
        {"2,000-deep link chain", chain + "/quelle/"}};
    // --large swaps the 100k-entry library for the million-entry one.
    const std::string library = data + (large ? "/library-1m" : "/library-100k");
    const size_t entries =
        EnsureLibrary(library, large ? LibraryShape{8000, 10, 11} : LibraryShape{800, 10, 11});
    trees.emplace_back(std::to_string(entries) + "-entry library", library + "/");
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::ostringstream text;
    // The printed budget is min(256, limit / 4): a limit of 1024 gives 256 and a limit of 400
    // gives 100.
    text << "\n### Open descriptors of the walk at their peak\n\n"
         << "Limit of open files: " << limit.rlim_cur
         << "; the walk's budget is a quarter of it, never more than 256: "
         << std::min<rlim_t>(256, limit.rlim_cur / 4) << ".\n\n"
         << "| tree | lines | open before | peak during the walk | peak beyond before |\n"
         << "|---|---|---|---|---|\n";
    for (const auto& [what, source] : trees) {
        spurfix::Unwatched observer;
        ScanList scanList;
        const size_t before = openNow();
        std::atomic<bool> walking{true};
        // Written only by the sampler and read only after the join.
        size_t peak = before;
        std::thread sampler([&] {
            while (walking.load()) {
                peak = std::max(peak, openNow());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // The walk runs on this thread while the sampler looks from its own.
        ReadSource(source, scanList, observer);
        walking.store(false);
        sampler.join();
        // The sampler's own look at /proc/self/fd holds one descriptor.
        const size_t ownLook = 1;
        // The last column is clamped at zero with std::min, so a peak below the starting count
        // prints 0.
        text << "| " << what << " | " << scanList.size() << " | " << before << " | "
             << peak - ownLook << " | " << (peak - ownLook - std::min(peak - ownLook, before))
             << " |\n";
    }
    std::printf("%s", text.str().c_str());
    report << text.str();
}

// The CD image "mit Verzeichnissen" of the same number of songs read from many folders
// beside the image of them read from one folder: each list is read and built once, as the
// command line does, then the image alone is written, in pairs, the order alternating.
// The songs of one folder carry no heading, so its image lays them out in folders of 255
// as the flat layout does: the sides differ in how many songs a folder of the image holds
// and in how many folders the root holds. CPU includes the safe writer's child.
void MeasureImageFolders(int runs, const std::string& data, std::ostringstream& report) {
    // With 10, 1,000 and 10,000 folders, each folder holds 10,000, 100 or 10 songs.
    constexpr int kSongs = 100'000;
    const std::string trees = data + "/image-folders";
    const std::string scratch = data + "/scratch";
    std::filesystem::create_directories(scratch);
    const auto listOf = [&](int folders) {
        const std::string root = trees + "/" + std::to_string(folders);
        EnsureSongFolders(root, kSongs, folders);
        auto job = std::make_unique<core::Job>();
        job->setSource(root);
        // Every job writes a CD image with the folders layout, so the trees differ only in their
        // shape.
        job->output() = {exporting::OutputKind::CdImage, exporting::CopyLayout::Folders};
        Unwatched quiet;
        // The list is read and built once per tree, so the pairs time only the writing.
        job->read(quiet);
        job->setList(job->makeList(quiet));
        return job;
    };
    // The one-folder job is built once and serves as the peer of every row.
    const std::unique_ptr<core::Job> one = listOf(1);
    const auto image = [&](const core::Job& job, const std::string& name) {
        const WallAndCpu cost = Measured([&] {
            Unwatched quiet;
            (void)job.write(scratch + "/" + name, quiet);
        });
        // No peak memory is taken for in-process work.
        return Cost{cost.wall, cost.cpu, 0};
    };
    Table table("The CD image (\"mit Verzeichnissen\") of " + std::to_string(kSongs) +
                " small songs in many folders / in one folder, " + std::to_string(runs) +
                " pairs a row, warm cache");
    const std::string loadBefore = LoadAverage();
    for (const int folders : {10, 1'000, 10'000}) {
        const std::unique_ptr<core::Job> many = listOf(folders);
        std::vector<Cost> manyCosts, oneCosts;
        Pairs(
            runs, [&] { return image(*many, "many.iso"); }, [&] { return image(*one, "one.iso"); },
            manyCosts, oneCosts);
        table.pairRow("image, " + std::to_string(folders) + " folders of " +
                          std::to_string(kSongs / folders) + " songs / one folder",
                      manyCosts, oneCosts);
    }
    // Only the two images are removed. The song trees stay for later runs.
    std::filesystem::remove(scratch + "/many.iso");
    std::filesystem::remove(scratch + "/one.iso");
    table.note("Load before: " + loadBefore + "; after: " + LoadAverage() + ".");
    report << table.text();
}
}  // namespace
}  // namespace spurfix::bench

int main(int argc, char** argv) {
    // The window's settings go to a folder of this run, never the user's.
    std::string settings = "/tmp/spurfix-bench-settings-XXXXXX";
    // mkdtemp replaces the XXXXXX in place. Every start, the --rusage-of copies included, makes
    // its own folder. If mkdtemp fails, the environment is left as it was.
    if (mkdtemp(settings.data()) != nullptr) {
        setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    }
    // This branch comes before any Qt setup, so a measuring copy adds no window memory to what it
    // reports. argc > 2 ensures a command follows.
    if (argc > 2 && std::string(argv[1]) == "--rusage-of") {
        return spurfix::bench::RusageOf(argv + 2);
    }
    if (argc == 3 && std::string(argv[1]) == "--window-reading") {
        // One reading of the folder through the window and nothing else, so that another
        // build's window can be timed beside it as whole processes.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        spurfix::ui::SpurfixApplication application(argc, argv);
        spurfix::ui::ApplyLook(application);
        spurfix::bench::Window window;
        window.read(argv[2]);
        std::printf("%s\n", window.form.InputFilesFound->text().toUtf8().constData());
        // An empty files-found label makes the exit status 1.
        return window.form.InputFilesFound->text().isEmpty() ? 1 : 0;
    }
    bool large = false;
    bool ordersOnly = false;
    bool previewOnly = false;
    bool imageOnly = false;
    int runs = 7;
    std::string data = "/tmp/spurfix-bench";
    std::string results;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--large") {
            large = true;
        } else if (arg == "--preview-only") {
            previewOnly = true;
        } else if (arg == "--orders-only") {
            ordersOnly = true;
        } else if (arg == "--image-only") {
            imageOnly = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            // A count that is not a number or is below 1 becomes 1.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--results" && i + 1 < argc) {
            results = argv[++i];
        } else {
            // Any unknown argument, or an option that lacks its value, ends the program with
            // status 2.
            std::fprintf(stderr,
                         "usage: %s [--large] [--orders-only] [--preview-only] [--image-only] "
                         "[--runs N] [--data DIR] [--results FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    // Set before the application is created, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    spurfix::ui::SpurfixApplication application(argc, argv);
    spurfix::ui::ApplyLook(application);

    using namespace spurfix::bench;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char date[32];
    // The date is in UTC, taken with gmtime.
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::ostringstream report;
    report << "# Benchmark\n\n"
           << "Date: " << date << "; commit " << Commit() << "\n\nMachine: " << MachineDescription()
           << "\n\n"
           << "Each row pairs Spurfix with a peer run right before or after it (the order "
              "alternating); the ratio is Spurfix's time divided by the peer's, as the median "
              "of the pairs with their min and max. CPU time counts every thread and child "
              "process. Peers: `find -L` and `bfs -L` printing to /dev/null; for the whole job, "
              "`find -L | sort -f` into a file.\n";
    std::printf("%s", report.str().c_str());
    // This mode measures the preview and the descriptors only. The results file is overwritten,
    // not appended to.
    if (previewOnly) {
        MeasurePreview(runs, data, report);
        MeasureDescriptors(data, large, report);
        if (!results.empty()) {
            std::ofstream(results) << report.str();
        }
        return 0;
    }
    if (imageOnly) {
        MeasureImageFolders(runs, data, report);
        if (!results.empty()) {
            std::ofstream(results) << report.str();
        }
        return 0;
    }
    // The orders run in every mode but the two above. --orders-only ends here without writing the
    // results file.
    MeasureOrders(runs, report);
    if (ordersOnly) {
        return 0;
    }
    const std::string scratch = data + "/scratch";
    std::system(("mkdir -p '" + scratch + "'").c_str());
    const std::string library = data + "/library-100k";
    // 800 artists × 10 albums × 11 tracks, measured with the full run count.
    Measure(library, EnsureLibrary(library, {800, 10, 11}), runs, scratch, report);
    if (large) {
        const std::string big = data + "/library-1m";
        // The large library gets fewer pairs: 7 runs give 4, and any count gives at least 3.
        Measure(big, EnsureLibrary(big, {8000, 10, 11}), std::max(3, runs / 2 + 1), scratch,
                report);
    }
    if (!results.empty()) {
        std::ofstream(results) << report.str();
        std::printf("\nwritten to %s\n", results.c_str());
    }
    return 0;
}
