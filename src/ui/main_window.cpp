// The main window: its frame, its first activation and its close.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <initializer_list>

#include "engine/in_out_error.h"
#include "export/copy_note.h"
#include "platform/safe_file.h"
#include "ui/about_dialog.h"
#include "ui/byte_text.h"
#include "ui/dialog_seam.h"
#include "ui/error_display.h"
#include "ui/folder_trace.h"
#include "ui/fonts.h"
#include "ui/page_frame.h"
#include "ui/preview_model.h"
#include "ui/screen_centre.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

namespace {

// An export that was killed while it overwrote a file in place left the file's old
// content in a backup beside it: the user is asked whether to restore it. Declining keeps
// the backup file and forgets it. A backup of a file written again since then was
// removed, and so was what a killed numbered copy left: the user is told of both.
void OfferLeftBackups() {
    for (const std::string& target : exporting::TakeBackInterruptedCopies()) {
        CurrentPrompter().message(
            BoxKind::Plain,
            QStringLiteral("Eine Kopie nach „%1“ wurde beim letzten Mal nicht fertig. Was sie "
                           "zurückgelassen hatte, wurde entfernt.")
                .arg(DisplayText(target)));
    }
    std::vector<platform::LeftBackup> stale;
    const std::vector<platform::LeftBackup> offered = platform::FindLeftBackups(&stale);
    for (const platform::LeftBackup& left : stale) {
        CurrentPrompter().message(
            BoxKind::Plain,
            QStringLiteral("„%1“ wurde beim letzten Mal nicht fertig geschrieben, seitdem aber "
                           "neu geschrieben. Die veraltete Sicherung „%2“ wurde entfernt.")
                .arg(DisplayText(left.target), DisplayText(left.backup)));
    }
    for (const platform::LeftBackup& left : offered) {
        const QString question = QStringLiteral(
                                     "„%1“ wurde beim letzten Mal nicht fertig geschrieben. Der "
                                     "frühere Inhalt liegt in „%2“.\n\nSoll der frühere Inhalt "
                                     "wiederhergestellt werden?")
                                     .arg(DisplayText(left.target), DisplayText(left.backup));
        if (CurrentPrompter().message(BoxKind::Confirmation, question) != Answer::Ok) {
            platform::ForgetBackup(left);
            continue;
        }
        if (const int error = platform::RestoreBackup(left); error != 0) {
            ShowDefaultError(EInOutError::FromErrno(error));
        }
    }
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Spurfix v2.0 beta (#061124)"));
    setFont(WindowFont());
    setFixedSize(kWidth, kDesignedClientHeight);
    CentreOnScreen(*this);

    // The pages sit below the row their tabs took at design; the first activation
    // removes that row.
    PageControl1 = Make<QStackedWidget>(this, QStringLiteral("PageControl1"),
                                        QRect(0, kTabRowHeight, kWidth, kHeight));
    Panel1 = Make<QFrame>(this, QStringLiteral("Panel1"), QRect(0, 0, kWidth, 1));
    Panel1->raise();

    buildAboutPage();
    buildDrivePage();
    buildInputPage();
    buildFilesPage();
    buildDirsPage();
    buildPreviewPage();
    buildOutputPage();
    PageControl1->setCurrentWidget(Sheet_About);
    restoreSettings();

    // The job holds what the option controls show, from the start and at every change.
    for (QObject* control : std::initializer_list<QObject*>{FilesWithoutExtension,
                                                            FilesWithoutTrackNr,
                                                            FilesWithJustTitle,
                                                            UseMP3sOnly,
                                                            UseAllFiles,
                                                            UseSpecificFiles,
                                                            AllowFiles,
                                                            TitlesFromTags,
                                                            TagTitleTemplate,
                                                            ShowPlayingTimes,
                                                            CheckSongs,
                                                            UseDirLabels,
                                                            DirLabelTemplate,
                                                            CountFiles,
                                                            CountPerVolume,
                                                            CountPerDir,
                                                            CheckSortData,
                                                            PlayOrder,
                                                            NameTree,
                                                            OutputAsText,
                                                            OutputAsPlaylist,
                                                            OutputAsInsert,
                                                            OutputAsCopy,
                                                            OutputAsImage,
                                                            CopyWithFolders,
                                                            CopyInOneFolder,
                                                            ForOldPlayers}) {
        storeOnChange(control);
    }
    storeOptions();
}

TForm1::~TForm1() {
    saveSettings();
}

void TForm1::attachDialogs(TChooseDirDialog* chooseDirDialog, TForm2* aboutDialog) {
    chooseDirDialog_ = chooseDirDialog;
    aboutDialog_ = aboutDialog;
    if (aboutDialog_ != nullptr) {
        connect(aboutDialog_, &TForm2::resetRequested, this,
                [this] { RunGuarded([this] { resetSettings(); }); });
    }
}

void TForm1::setDriveSource(std::function<std::vector<platform::Drive>()> source) {
    driveSource_ = std::move(source);
}

bool TForm1::event(QEvent* event) {
    // Without a window manager the window may be shown long before it is activated:
    // the first showing already gives the window of the first activation.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        RunGuarded([this] { FormActivate(); });
    }
    return QWidget::event(event);
}

void TForm1::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    // The page tabs are never shown: the window loses their row and keeps its pages. From
    // here on it may grow; its design size is the smallest.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    PageControl1->move(0, 0);
    FillDriveList();
    if (!extensionsShown_) {
        for (int i = 0; i < AllowFiles->count(); ++i) {
            AllowFiles->item(i)->setCheckState(Qt::Checked);
        }
    }
    showLastSource();
    settingsShown_ = true;
    focusForward();
    OfferLeftBackups();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Work beside the window's thread still uses the job: it is stopped, and the window
    // closes once it has ended.
    if (runningWork_ != nullptr || runActive_) {
        if (runningWork_ != nullptr) {
            runningWork_->stop();
        }
        FormCloseQuery();
        restartPending_ = false;
        closeAfterWork_ = true;
        event->ignore();
        return;
    }
    FormCloseQuery();
    FormClose();
    event->accept();
}

void TForm1::FormCloseQuery() {
    job_.stopReading();
}

void TForm1::FormClose() {
    restartPending_ = false;
    traceModel_->clear();
    previewModel_->setLines(nullptr);
    job_.forgetReading();
}

}  // namespace spurfix::ui
