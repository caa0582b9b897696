// The reading page: the walk with its counts and trace, stop, repeat and reset.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <utility>

#include "core/left_out_remark.h"
#include "ui/background_work.h"
#include "ui/byte_text.h"
#include "ui/dialog_seam.h"
#include "ui/error_display.h"
#include "ui/folder_trace.h"
#include "ui/page_frame.h"
#include "ui/preview_model.h"
#include "ui/search_animation.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

namespace {
// A source that is gone (a drive pulled out, a folder removed) or closed to the user
// is said at once: a reading of it would end with nothing and look like a success.
bool SourceCanBeOpened(const core::Job& job) {
    if (job.sourceCanBeOpened()) {
        return true;
    }
    ShowUnreadableFolder(DisplayText(job.source()));
    return false;
}
}  // namespace

void TForm1::buildInputPage() {
    Sheet_Input = MakePage(PageControl1, QStringLiteral("Sheet_Input"));
    PageControl1->addWidget(Sheet_Input);
    StaticText6 =
        MakeTitleBand(Sheet_Input, QStringLiteral("StaticText6"), QStringLiteral(" Einlesen"));
    Input = Make<QGroupBox>(Sheet_Input, QStringLiteral("Input"),
                            QRect(kBorder, kContentTop, kInnerWidth, 76));
    Animate1 = Make<SearchAnimation>(Input, QStringLiteral("Animate1"), QRect(8, 10, 64, 58));
    // Room for two lines above the counts: a reading that missed folders says how many.
    InputText =
        Make<QLabel>(Input, QStringLiteral("InputText"), QRect(80, 2, kInnerWidth - 88, 28));
    InputText->setWordWrap(true);
    InputText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    InputDirsFound = MakeWithText<QLabel>(Input, QStringLiteral("InputDirsFound"),
                                          QStringLiteral("0"), QRect(80, 30, 62, 16));
    InputDirsFound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText8 = MakeWithText<QLabel>(Input, QStringLiteral("StaticText8"),
                                       QStringLiteral("Verzeichnisse"), QRect(146, 30, 80, 16));
    InputFilesFound = MakeWithText<QLabel>(Input, QStringLiteral("InputFilesFound"),
                                           QStringLiteral("0"), QRect(80, 50, 62, 16));
    InputFilesFound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Fixed sizes: a new count then asks no layout to be redone.
    InputDirsFound->setFixedSize(InputDirsFound->size());
    InputFilesFound->setFixedSize(InputFilesFound->size());
    StaticText7 = MakeWithText<QLabel>(Input, QStringLiteral("StaticText7"),
                                       QStringLiteral("Dateien"), QRect(146, 50, 80, 16));
    StopInput = MakeButton(Input, QStringLiteral("StopInput"), QStringLiteral("Abbrechen"), false);
    StopInput->setGeometry(230, 26, 88, 26);
    StopInput->hide();
    ReInput = MakeButton(Input, QStringLiteral("ReInput"), QStringLiteral("Neu Einlesen"), false);
    ReInput->setGeometry(230, 26, 88, 26);
    ReInput->hide();

    StartInputPanel = Make<QFrame>(Input, QStringLiteral("StartInputPanel"), QRect(76, 4, 247, 68));
    StartInputPanel->setAutoFillBackground(true);
    StaticText2 = MakeWithText<QLabel>(StartInputPanel, QStringLiteral("StaticText2"),
                                       QStringLiteral("Klicke hier um das Einlesen zu starten:"),
                                       QRect(4, 6, 239, 16));
    StartInput = MakeButton(StartInputPanel, QStringLiteral("StartInput"),
                            QStringLiteral("Einlesen"), false);
    StartInput->setGeometry(68, 30, 110, 28);
    StartInputPanel->installEventFilter(this);
    for (QPushButton* button : {StartInput, ReInput, StopInput}) {
        button->installEventFilter(this);
    }

    InputPreview =
        Make<FolderTraceView>(Sheet_Input, QStringLiteral("InputPreview"),
                              QRect(kBorder, kContentTop + 80, kInnerWidth, kContentHeight - 80));
    traceModel_ = new FolderTraceModel(this);
    InputPreview->setModel(traceModel_);

    QWidget* bar = MakeBottomBar(Sheet_Input, QStringLiteral("BarInput"));
    BackToChooseDir = MakeBackButton(bar, QStringLiteral("BackToChooseDir"), true);
    ForwardToFiles =
        MakeForwardButton(bar, QStringLiteral("ForwardToFiles"), QStringLiteral("Weiter >>"));
    ForwardToFiles->setEnabled(false);

    onClick(StartInput, &TForm1::StartInputPanelClick);
    onClick(ReInput, &TForm1::StartInputPanelClick);
    onClick(StopInput, &TForm1::StopInputClick);
    onClick(BackToChooseDir, &TForm1::BackToChooseDirClick);
    onClick(ForwardToFiles, &TForm1::ForwardToFilesClick);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StartInputPanel && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { StartInputPanelClick(); });
        return true;
    }
    // "Abbrechen" takes the place of the button that started the reading: the second
    // click of a double click on that button lands on it, and must not stop what the
    // first click started.
    const bool mouseButton = event->type() == QEvent::MouseButtonPress ||
                             event->type() == QEvent::MouseButtonDblClick ||
                             event->type() == QEvent::MouseButtonRelease;
    if (mouseButton && (watched == StartInput || watched == ReInput) &&
        event->type() == QEvent::MouseButtonPress) {
        lastStartPress_ = static_cast<QMouseEvent*>(event)->timestamp();
    } else if (mouseButton && watched == StopInput && lastStartPress_ != 0 &&
               static_cast<QMouseEvent*>(event)->timestamp() - lastStartPress_ <
                   static_cast<quint64>(QApplication::doubleClickInterval())) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ForwardToInputClick() {
    if (ChooseDir->isChecked() && sourceTyped_ && !takeTypedSource()) {
        return;
    }
    rememberSource();
    PageControl1->setCurrentWidget(Sheet_Input);
    StartInputPanel->show();
    traceModel_->clear();
    StopInput->hide();
    ReInput->hide();
    focusForward();
}

void TForm1::StartInputPanelClick() {
    if (runActive_) {
        // Runs never nest: after a stop, the stopped run finishes first, then this one
        // starts, also where the stopped run has ended before the page could show it. A
        // click that reaches the button before the running reading hid it (the second
        // click of a double click) asks for nothing.
        restartPending_ = runStopped_;
        return;
    }
    if (!SourceCanBeOpened(job_)) {
        return;
    }
    runActive_ = true;
    const bool forwardBefore = ForwardToFiles->isEnabled();
    BackToChooseDir->setEnabled(false);
    ForwardToFiles->setEnabled(false);
    bool completed = false;
    do {
        restartPending_ = false;
        completed = runReading();
    } while (restartPending_ && !closeAfterWork_);
    BackToChooseDir->setEnabled(true);
    ForwardToFiles->setEnabled(forwardBefore || completed);
    runActive_ = false;
    focusForward();
    if (std::exchange(closeAfterWork_, false)) {
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool TForm1::runReading() {
    StartInputPanel->hide();
    runStopped_ = false;
    traceModel_->clear();
    InputText->setText(QStringLiteral("lese ein .."));
    ShowInputCounts(0, 0);
    Animate1->play();
    ReInput->hide();
    StopInput->show();
    // The preview's lines point into the scan list, which the reading replaces; the way
    // to the preview builds it anew.
    previewModel_->setLines(nullptr);
    // The walk runs beside the window's thread; once a frame the window shows its counts
    // and the folders it entered. It runs from now: a stop asked before the walk's
    // thread has begun is kept.
    job_.announceReading();
    WorkProgress counts;
    FolderTraceFeed trace;
    bool completed = false;
    RunBesideWindow([&] { completed = job_.read(counts, &trace); },
                    [&] {
                        trace.deliverTo(*traceModel_);
                        latestCounts_.files = static_cast<int32_t>(counts.done());
                        latestCounts_.folders = static_cast<int32_t>(counts.secondDone());
                        drawProgress();
                    },
                    [&] { job_.stopReading(); });
    // The counts of the reading as it ended.
    latestCounts_ = job_.counts();
    drawProgress();
    // A reading that missed folders is complete, but it must not say "erfolgreich".
    const int32_t unreadable = job_.counts().unreadableFolders;
    const QString status =
        !completed        ? QStringLiteral("Einlesen abgebrochen!")
        : unreadable == 0 ? QStringLiteral("Einlesen erfolgreich beendet!")
        : unreadable == 1 ? QStringLiteral("Einlesen beendet; 1 Verzeichnis war nicht lesbar.")
                          : QStringLiteral("Einlesen beendet; %1 Verzeichnisse waren nicht lesbar.")
                                .arg(unreadable);
    const QString leftOut = core::LeftOutRemark(job_.counts());
    InputText->setText(leftOut.isEmpty() ? status : status + QLatin1Char(' ') + leftOut);
    Animate1->stop();
    StopInput->hide();
    return completed;
}

void TForm1::StopInputClick() {
    // A click that comes as the walk ends, before the page shows the end, stops nothing:
    // the page shows the complete reading a moment later.
    if (job_.readingState() != core::ReadingState::Running) {
        return;
    }
    job_.stopReading();
    runStopped_ = true;
    restartPending_ = false;
    StopInput->hide();
    ReInput->show();
    ReInput->setFocus(Qt::OtherFocusReason);
}

void TForm1::BackToChooseDirClick() {
    StartInputPanel->show();
    InputText->clear();
    traceModel_->clear();
    ShowInputCounts(0, 0);
    previewModel_->setLines(nullptr);
    job_.forgetReading();
    Animate1->stop();
    ForwardToFiles->setEnabled(false);
    showPage(Sheet_Drive);
}

void TForm1::ForwardToFilesClick() {
    showPage(Sheet_Files);
}

void TForm1::ShowInputCounts(int32_t files, int32_t folders) {
    latestCounts_ = {};
    latestCounts_.files = files;
    latestCounts_.folders = folders;
    drawProgress();
}

void TForm1::drawProgress() {
    if (traceModel_->flush()) {
        InputPreview->followNewLines();
    }
    if (latestCounts_.files != shownCounts_.files) {
        InputFilesFound->setText(QString::number(latestCounts_.files));
    }
    if (latestCounts_.folders != shownCounts_.folders) {
        InputDirsFound->setText(QString::number(latestCounts_.folders));
    }
    shownCounts_ = latestCounts_;
    // The counts are drawn at once, not at the window's next paint: what the screen shows
    // is what the labels say.
    InputFilesFound->repaint();
    InputDirsFound->repaint();
    if (!isActiveWindow()) {
        raise();
    }
}

}  // namespace spurfix::ui
