#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <fstream>
#include <functional>
#include <memory>

#include "support/slow_medium.h"
#include "support/temp_tree.h"
#include "ui/folder_trace.h"
#include "ui/search_animation.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// What the page shows, as one comparable row.
struct PageState {
    int inputState;
    bool startPanel;
    bool stop;
    bool reInput;
    bool playing;
    QString status;
    bool forward;
    bool back;
    bool operator==(const PageState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageState& s) {
    return out << "{state " << s.inputState << " panel " << s.startPanel << " stop " << s.stop
               << " re " << s.reInput << " playing " << s.playing << " status '"
               << s.status.toStdString() << "' forward " << s.forward << " back " << s.back << "}";
}

PageState StateOf(const TForm1& form) {
    return {static_cast<int>(form.job().readingState()),
            form.StartInputPanel->isVisibleTo(form.Sheet_Input),
            form.StopInput->isVisibleTo(form.Sheet_Input),
            form.ReInput->isVisibleTo(form.Sheet_Input),
            form.Animate1->isPlaying(),
            form.InputText->text(),
            form.ForwardToFiles->isEnabled(),
            form.BackToChooseDir->isEnabled()};
}

class ReadingPageTest : public WizardTest {
  protected:
    void SetUp() override {
        // The music is on a drive of its own; "/media/cd" holds no medium.
        drives.push_back({root, platform::DriveType::Removable});
        WizardTest::SetUp();
        for (const char* folder : {"Pop", "Rock", "Jazz"}) {
            tree.folder(folder);
            for (int i = 0; i < 30; ++i) {
                tree.file(std::string(folder) + "/" + std::to_string(i) + " - Lied.mp3");
            }
        }
        UserClick(form->ForwardToChooseDir);
        ChooseDrive(root);
        UserClick(form->ForwardToInput);
    }

    PageState state() const { return StateOf(*form); }

    QStringList trace() const { return form->InputPreview->lines(); }

    TempTree tree;
    const std::string root = tree.root().substr(0, tree.root().size() - 1);
    static constexpr size_t kLines = 93;  // 3 folders of 30 files
};

TEST_F(ReadingPageTest, CompleteRun) {
    EXPECT_EQ(state(), (PageState{0, true, false, false, false, "", false, true}));
    EXPECT_EQ(form->Animate1->currentFrame(), 29);
    Click(form->StartInput);
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
    EXPECT_EQ(form->Animate1->currentFrame(), 29);
    EXPECT_EQ(form->job().scanList().size(), kLines);
    EXPECT_EQ(form->InputFilesFound->text(), QStringLiteral("90"));
    EXPECT_EQ(form->InputDirsFound->text(), QStringLiteral("3"));
    EXPECT_EQ(trace().size(), 4);
    EXPECT_EQ(trace().front(), QString::fromStdString(tree.root()));
    // The counts are not only set but drawn, at the latest a frame after the reading.
    QTest::qWait(40);
    EXPECT_TRUE(form->InputFilesFound->updatesEnabled());
    EXPECT_TRUE(form->InputDirsFound->updatesEnabled());
}

// A drive's root ends in "/" and is read as it is; a folder from the chooser has no "/"
// at its end, and the reading adds it.
TEST_F(ReadingPageTest, ChosenFolderGetsItsTrailingSlash) {
    EXPECT_EQ(form->sourcePath(), tree.root());
    UserClick(form->StartInput);
    EXPECT_EQ(trace().front(), QString::fromStdString(tree.root()));

    ChooseFolder(tree.path("Rock"));
    EXPECT_EQ(form->sourcePath(), tree.path("Rock"));
    UserClick(form->ForwardToInput);
    UserClick(form->StartInput);
    EXPECT_EQ(trace().front(), QString::fromStdString(tree.path("Rock/")));
    EXPECT_EQ(form->job().scanList().size(), 30U);
    EXPECT_TRUE(form->job().scanList()[0].starts_with(tree.path("Rock/")));
}

TEST_F(ReadingPageTest, BackResetsTheReading) {
    Click(form->StartInput);
    Click(form->BackToChooseDir);
    EXPECT_EQ(page(), form->Sheet_Drive);
    EXPECT_TRUE(form->job().scanList().empty());
    EXPECT_EQ(form->InputFilesFound->text(), QStringLiteral("0"));
    EXPECT_EQ(form->InputDirsFound->text(), QStringLiteral("0"));
    EXPECT_EQ(form->InputText->text(), QString());
    EXPECT_FALSE(form->ForwardToFiles->isEnabled());
    Click(form->ForwardToInput);
    EXPECT_TRUE(form->StartInputPanel->isVisibleTo(form->Sheet_Input));
}

TEST_F(ReadingPageTest, AfterTheWholeWayTheReadingStays) {
    Click(form->StartInput);
    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    prompter.fileNames = {QString::fromStdString(tree.path("liste.txt"))};
    Click(form->SaveButton);
    EXPECT_EQ(page(), form->Sheet_About);
    Click(form->ForwardToChooseDir);
    Click(form->ForwardToInput);
    EXPECT_TRUE(form->StartInputPanel->isVisibleTo(form->Sheet_Input));
    EXPECT_TRUE(form->InputPreview->lines().isEmpty());
    EXPECT_TRUE(form->ForwardToFiles->isEnabled());
    EXPECT_EQ(form->job().scanList().size(), kLines);
}

// An empty folder is a complete reading of nothing. A source that cannot be opened (a
// drive without a medium, a folder gone since it was chosen) is no reading at all: the
// error box names it, and the way on stays closed.
TEST_F(ReadingPageTest, EmptySourceIsACompleteRunAndAnUnreadableOneNoRun) {
    tree.folder("Leer");
    tree.folder("Weg");
    UserClick(form->BackToChooseDir);
    ChooseFolder(tree.path("Leer"));
    UserClick(form->ForwardToInput);
    UserClick(form->StartInput);
    EXPECT_EQ(form->InputText->text(), QStringLiteral("Einlesen erfolgreich beendet!"));
    EXPECT_EQ(form->InputFilesFound->text(), QStringLiteral("0"));
    EXPECT_TRUE(form->ForwardToFiles->isEnabled());
    EXPECT_TRUE(form->job().scanList().empty());
    EXPECT_TRUE(prompter.messages.empty());
    UserClick(form->BackToChooseDir);

    const struct {
        std::string source;
        bool removeFirst;
    } unreadable[] = {{"/media/cd/", false}, {tree.path("Weg"), true}};
    for (const auto& c : unreadable) {
        if (c.removeFirst) {
            ChooseFolder(c.source);
            ASSERT_EQ(rmdir(c.source.c_str()), 0);
        } else {
            ChooseDrive("/media/cd");  // a drive without a medium
        }
        prompter.messages.clear();
        UserClick(form->ForwardToInput);
        UserClick(form->StartInput);
        ASSERT_EQ(prompter.messages.size(), 1U) << c.source;
        EXPECT_EQ(prompter.messages[0].kind, BoxKind::Error);
        EXPECT_EQ(prompter.messages[0].text,
                  QStringLiteral("Dieses Verzeichnis konnte nicht gelesen werden!\r\n\r\n%1\r\n\r\n"
                                 "Möglicherweise gibt es das Verzeichnis nicht, oder der Zugriff "
                                 "ist nicht erlaubt.")
                      .arg(QString::fromStdString(c.source)));
        EXPECT_TRUE(form->InputText->text().isEmpty()) << "no reading: " << c.source;
        EXPECT_TRUE(form->StartInputPanel->isVisibleTo(form->Sheet_Input));
        EXPECT_FALSE(form->ForwardToFiles->isEnabled());
        UserClick(form->BackToChooseDir);
    }
}

TEST_F(ReadingPageTest, ClickOnTheStartPanelStartsTheRun) {
    UserClick(form->StartInputPanel, QPoint(5, 5));
    EXPECT_EQ(form->job().scanList().size(), kLines);
}

// A reading of the tests' FUSE medium, held in the middle while its slow folder is listed
// (in the suite's private mount namespace): what the page does while a reading runs.
// The medium holds a.mp3, offen/lied.mp3 and langsam/spaet.mp3.
class HeldReadingTest : public WizardTest {
  protected:
    void SetUp() override {
        tree.folder("medium");
        HoldAgain();
        medium = std::make_unique<spurfix::test::MountedMedium>(mountPoint, 0, marker, false, false,
                                                                hold);
        if (!medium->mounted()) {
            GTEST_SKIP() << "needs FUSE and the suite's private mount namespace";
        }
        drives.push_back({mountPoint, platform::DriveType::Removable});
        WizardTest::SetUp();
        UserClick(form->ForwardToChooseDir);
        ChooseDrive(mountPoint);
        UserClick(form->ForwardToInput);
    }
    void TearDown() override {
        unlink(hold.c_str());
        WizardTest::TearDown();
        medium.reset();
    }

    // Once the walk waits for the slow folder, runs `action` on the window's thread; the
    // folder's listing goes on when `release` is true. The check runs from the window's
    // loop, which turns while the reading runs.
    void WhenHeld(std::function<void()> action, bool release = true) {
        unlink(marker.c_str());
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, action, release] {
            if (access(marker.c_str(), F_OK) != 0) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            action();
            if (release) {
                unlink(hold.c_str());
            }
        });
        poll->start(2);
    }
    // The next listing of the slow folder is held again; one that waits goes on.
    void HoldAgain() {
        ++holds_;
        std::ofstream(hold, std::ios::trunc) << "Halt " << holds_;
    }

    PageState state() const { return StateOf(*form); }
    QStringList trace() const { return form->InputPreview->lines(); }
    // A click as a hand makes it while the reading runs: a second after the click that
    // started it (the reading runs inside that click's handling, where the test's clock
    // would not have moved on).
    void ClickDuringTheReading(QWidget* widget) {
        clickClock_ += 1000;
        UserClickAt(widget, clickClock_);
    }
    QStringList traceOfAWholeReading() const {
        return {QString::fromStdString(mountPoint + "/"),
                QString::fromStdString(mountPoint + "/offen/"),
                QString::fromStdString(mountPoint + "/langsam/")};
    }

    spurfix::test::TempTree tree;
    const std::string mountPoint = tree.path("medium");
    const std::string marker = tree.path("marker");
    const std::string hold = tree.path("hold");
    std::unique_ptr<spurfix::test::MountedMedium> medium;
    // a.mp3, offen/, offen/lied.mp3, langsam/, langsam/spaet.mp3.
    static constexpr size_t kLines = 5;

  private:
    ulong clickClock_ = 200000;
    int holds_ = 0;
};

// While the walk runs beside it, the page shows the reading under way and goes on
// showing the counts and the trace of what the walk found so far.
TEST_F(HeldReadingTest, ThePageDuringAReading) {
    PageState during{};
    QStringList traceDuring;
    WhenHeld([&] {
        // At most a frame later the page shows what the walk found before it waited.
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace().size() == 3; }));
        during = state();
        traceDuring = trace();
    });
    UserClick(form->StartInput);
    EXPECT_EQ(during, (PageState{2, false, true, false, true, "lese ein ..", false, false}));
    EXPECT_EQ(traceDuring, traceOfAWholeReading());
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
    EXPECT_EQ(form->job().scanList().size(), kLines);
    EXPECT_EQ(form->InputFilesFound->text(), QStringLiteral("3"));
    EXPECT_EQ(form->InputDirsFound->text(), QStringLiteral("2"));
}

// A stop keeps what was read and says so; reading again empties the trace first and
// reads everything.
TEST_F(HeldReadingTest, StopThenReadAgain) {
    WhenHeld([&] { ClickDuringTheReading(form->StopInput); }, false);
    UserClick(form->StartInput);
    EXPECT_EQ(state(),
              (PageState{1, false, false, true, false, "Einlesen abgebrochen!", false, true}));
    const size_t stoppedAt = form->job().scanList().size();
    EXPECT_GT(stoppedAt, 0U);
    EXPECT_LT(stoppedAt, kLines);
    EXPECT_EQ(form->InputFilesFound->text().toInt() + form->InputDirsFound->text().toInt(),
              static_cast<int>(stoppedAt));

    unlink(hold.c_str());
    UserClick(form->ReInput);
    EXPECT_EQ(trace(), traceOfAWholeReading()) << "nothing of the stopped reading";
    EXPECT_EQ(form->job().scanList().size(), kLines);
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
}

// "Neu Einlesen" while the stopped walk still unwinds: the new run waits for it; runs
// never nest.
TEST_F(HeldReadingTest, RunsNeverNest) {
    int nested = 0;
    WhenHeld([&] {
        ClickDuringTheReading(form->StopInput);
        ASSERT_TRUE(form->ReInput->isVisible());
        ClickDuringTheReading(form->ReInput);
        nested += form->job().readingState() == core::ReadingState::Running ? 1 : 0;
    });
    UserClick(form->StartInput);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(form->isReading());
    EXPECT_EQ(form->job().scanList().size(), kLines) << "only the new run's lines";
    EXPECT_EQ(trace(), traceOfAWholeReading());
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
}

// "Neu Einlesen" after "Abbrechen" reads again also where the stopped run has ended before
// the click, while the page had not yet shown its end.
TEST_F(HeldReadingTest, ReadAgainAfterAStoppedRunHasEnded) {
    WhenHeld([&] {
        ClickDuringTheReading(form->StopInput);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form->job().readingState() == core::ReadingState::Ended; }, 10000));
        ClickDuringTheReading(form->ReInput);
    });
    UserClick(form->StartInput);
    EXPECT_EQ(form->job().scanList().size(), kLines);
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
}

// A double click on "Neu Einlesen" reads once: its second click lands on "Abbrechen",
// which has taken the button's place, and stops nothing. A click of its own stops.
TEST_F(HeldReadingTest, DoubleClickReadsOnceAndAStopStopsIt) {
    WhenHeld([&] { ClickDuringTheReading(form->StopInput); }, false);
    UserClick(form->StartInput);
    ASSERT_TRUE(form->ReInput->isVisible());
    HoldAgain();

    bool secondClickOnStop = false;
    WhenHeld([&] {
        // The second click of the double click, 100 ms after the first.
        secondClickOnStop = form->StopInput->isVisible();
        UserClickAt(form->ReInput, 900100);
    });
    UserClickAt(form->ReInput, 900000);
    EXPECT_TRUE(secondClickOnStop);
    EXPECT_EQ(state(), (PageState{1, false, false, false, false, "Einlesen erfolgreich beendet!",
                                  true, true}));
    EXPECT_EQ(form->job().scanList().size(), kLines);

    HoldAgain();
    UserClick(form->BackToChooseDir);
    UserClick(form->ForwardToInput);
    WhenHeld([&] { ClickDuringTheReading(form->StopInput); }, false);
    UserClick(form->StartInput);
    EXPECT_EQ(state(),
              (PageState{1, false, false, true, false, "Einlesen abgebrochen!", false, true}));
    EXPECT_LT(form->job().scanList().size(), kLines);
}

// Closing the window while a reading runs stops the reading; the window closes once the
// walk has ended, and the reading's lines go with it.
TEST_F(HeldReadingTest, ClosingDuringAReadingStopsItAndReleasesTheList) {
    size_t linesAtClose = 0;
    bool stopAsked = false;
    WhenHeld(
        [&] {
            linesAtClose = form->job().scanList().size();
            form->close();
            stopAsked = form->job().readingState() == core::ReadingState::StopRequested;
        },
        false);
    UserClick(form->StartInput);
    EXPECT_GT(linesAtClose, 0U);
    EXPECT_TRUE(stopAsked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    EXPECT_TRUE(form->job().scanList().empty()) << "released at the close";
    EXPECT_EQ(form->job().readingState(), core::ReadingState::Ended);
}

// The trace follows the reading: after a path wider than the memo, the newest folder
// is still in view, from the start of its line.
class TraceTest : public WizardTest {
  protected:
    void SetUp() override {
        for (int i = 0; i < 8; ++i) {
            tree.folder("A/kurz" + std::to_string(i));
            tree.folder("A/" + std::string(80, 'L') + "/unten" + std::to_string(i));
        }
        drives = {{tree.root().substr(0, tree.root().size() - 1), platform::DriveType::CdRom}};
        WizardTest::SetUp();
    }
    TempTree tree;
};

TEST_F(TraceTest, TheLastFolderStaysInView) {
    UserClick(form->ForwardToChooseDir);
    UserClick(form->ForwardToInput);
    UserClick(form->StartInput);
    FolderTraceView* trace = form->InputPreview;
    const int rows = trace->model()->rowCount();
    ASSERT_EQ(rows, 19);  // the source, A, 17 below it
    const QRect lastLine = trace->visualRect(trace->model()->index(rows - 1, 0));
    EXPECT_TRUE(lastLine.top() >= 0 && lastLine.bottom() < trace->viewport()->height())
        << lastLine.y() << " outside a view " << trace->viewport()->height() << " high";
    EXPECT_EQ(lastLine.left(), 0) << "the line is shown from its start";
    EXPECT_LE(lastLine.right(), trace->viewport()->width()) << "the line fits the view";
    EXPECT_EQ(trace->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
}

// Lines wider than the view that share a long beginning still look different: they are
// shortened in the middle, so that each shows its own folder's name. The whole line is
// in the tooltip and on the clipboard.
TEST_F(TraceTest, LongLinesShowTheirEndsWholeInTooltipAndCopy) {
    UserClick(form->ForwardToChooseDir);
    UserClick(form->ForwardToInput);
    UserClick(form->StartInput);
    FolderTraceView* trace = form->InputPreview;
    const QString longBeginning = QString::fromStdString(tree.path("A/" + std::string(80, 'L')));
    std::vector<QModelIndex> deep;
    for (int row = 0; row < trace->model()->rowCount(); ++row) {
        const QModelIndex index = trace->model()->index(row, 0);
        const QString line = index.data().toString();
        if (line.startsWith(longBeginning + QLatin1Char('/')) &&
            line.size() > longBeginning.size() + 1) {
            deep.push_back(index);
        }
    }
    ASSERT_EQ(deep.size(), 8U);
    ASSERT_GT(trace->fontMetrics().horizontalAdvance(deep[0].data().toString()),
              trace->viewport()->width())
        << "the lines are wider than the view";
    trace->scrollTo(deep[0], QAbstractItemView::PositionAtTop);
    const QImage shown = trace->viewport()->grab().toImage();
    const QRect first = trace->visualRect(deep[0]);
    const QRect second = trace->visualRect(deep[1]);
    ASSERT_TRUE(trace->viewport()->rect().contains(second));
    EXPECT_NE(shown.copy(first), shown.copy(second))
        << "two lines with the same beginning look alike";

    // The tooltip, as the view asks for it when the pointer rests on the line.
    QHelpEvent hover(QEvent::ToolTip, second.center(),
                     trace->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(trace->viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), deep[1].data().toString());
    QToolTip::hideText();

    UserClick(trace->viewport(), second.center());
    UserKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), deep[1].data().toString());
}

}  // namespace
}  // namespace spurfix::ui::test
