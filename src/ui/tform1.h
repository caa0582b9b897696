#pragma once

#include <QMap>
#include <QVariantMap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/job.h"
#include "platform/drives.h"
#include "ui/background_work.h"
#include "ui/dialog_seam.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QAbstractButton;
class QLineEdit;

namespace spurfix::ui {

class FolderTraceModel;
class FolderTraceView;
class PreviewModel;
class TagOptionsDialog;
class SearchAnimation;
class TChooseDirDialog;
class TForm2;

// The wizard's main window: seven pages and their controls, which set and show the job
// it drives.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDesignedClientHeight = 264;
    static constexpr int kTabRowHeight = 16;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void attachDialogs(TChooseDirDialog* chooseDirDialog, TForm2* aboutDialog);
    // Forgets the kept settings and shows the defaults, as at a first start.
    void resetSettings();
    // Where the drive list comes from; the machine's mount points unless a test says.
    void setDriveSource(std::function<std::vector<platform::Drive>()> source);

    // The job: the source, the reading, the options, the list and its export. The
    // reading's lines are released when the window closes.
    [[nodiscard]] core::Job& job() { return job_; }
    [[nodiscard]] const core::Job& job() const { return job_; }
    SaveRequest SaveDialog1;

    [[nodiscard]] bool isReading() const { return runActive_; }
    [[nodiscard]] const PreviewModel& previewModel() const { return *previewModel_; }
    // The source path as bytes, as the reading will take it; the edit field shows it.
    [[nodiscard]] const std::string& sourcePath() const { return job_.source(); }
    // The source page as the user would leave it after choosing `folder` (an absolute
    // path) in the folder chooser: "nur innerhalb dieses Verzeichnisses einlesen:" with
    // that folder, and the drive that holds it selected.
    void openFolder(const std::string& folder);
    // Runs `work` beside the window's thread while the bottom bar shows its progress
    // (`what`: 12 von 100) and "Abbrechen", and the window stays responsive but takes no
    // other input. True when the work ran to its end; false when the user stopped it (the
    // work sees stopRequested() and may throw Stopped). What the work throws is thrown here.
    bool runInBackground(const QString& what, const BackgroundWork& work);
    [[nodiscard]] bool isWorkingInBackground() const { return runningWork_ != nullptr; }

    QFrame* Panel1;
    QStackedWidget* PageControl1;
    QWidget* Sheet_About;
    QWidget* Sheet_Drive;
    QWidget* Sheet_Input;
    QWidget* Sheet_Files;
    QWidget* Sheet_Dirs;
    QWidget* Sheet_Preview;
    QWidget* Sheet_Output;

    // Welcome page.
    QPlainTextEdit* Memo2;
    QPushButton* AboutButton;
    QPushButton* ForwardToChooseDir;
    // Source page.
    QLabel* StaticText4;
    QComboBox* ChooseDirComboBox;
    QRadioButton* UseMainDir;
    QRadioButton* ChooseDir;
    QLineEdit* ChooseDirEdit;
    QPushButton* ChooseDirButton;
    QPushButton* BackToAbout;
    QPushButton* ForwardToInput;
    // Reading page.
    QLabel* StaticText6;
    QGroupBox* Input;
    SearchAnimation* Animate1;
    QLabel* InputText;
    QLabel* InputDirsFound;
    QLabel* StaticText8;
    QLabel* InputFilesFound;
    QLabel* StaticText7;
    QPushButton* StopInput;
    QPushButton* ReInput;
    QFrame* StartInputPanel;
    QLabel* StaticText2;
    QPushButton* StartInput;
    FolderTraceView* InputPreview;
    QPushButton* BackToChooseDir;
    QPushButton* ForwardToFiles;
    // Files page.
    QCheckBox* FilesWithoutExtension;
    QCheckBox* FilesWithoutTrackNr;
    QCheckBox* FilesWithJustTitle;
    QRadioButton* UseMP3sOnly;
    QRadioButton* UseAllFiles;
    QRadioButton* UseSpecificFiles;
    QListWidget* AllowFiles;
    QPushButton* AllowFilesAdd;
    QPushButton* AllowFilesRemove;
    // "Tags …" opens the tag options, whose controls live in their dialog.
    QPushButton* ButtonTags;
    TagOptionsDialog* tagOptionsDialog;
    QCheckBox* TitlesFromTags;
    QLineEdit* TagTitleTemplate;
    QCheckBox* ShowPlayingTimes;
    QCheckBox* CheckSongs;
    QPushButton* BackToInput;
    QPushButton* ForwardToDirs;
    // Folders page.
    QCheckBox* UseDirLabels;
    QLineEdit* DirLabelTemplate;
    QPushButton* ButtonDirTmplHelp;
    QCheckBox* CountFiles;
    QRadioButton* CountPerVolume;
    QRadioButton* CountPerDir;
    QCheckBox* CheckSortData;
    QPushButton* BackToFiles;
    QPushButton* ForwardToPreview;
    // Preview page.
    QComboBox* PlayOrder;
    QComboBox* NameTree;
    QLabel* PlayerHint;
    QListView* Preview;
    QPushButton* BackToDirs;
    QPushButton* ForwardToOutput;
    // Output page.
    QLabel* StaticText9;
    QFrame* Panel15;
    QGroupBox* GroupBox1;
    QLabel* StaticText1;
    QRadioButton* OutputAsText;
    QRadioButton* OutputAsPlaylist;
    QRadioButton* OutputAsInsert;
    QRadioButton* OutputAsCopy;
    QRadioButton* OutputAsImage;
    QRadioButton* CopyWithFolders;
    QRadioButton* CopyInOneFolder;
    QCheckBox* ForOldPlayers;
    QLabel* LayoutNote;
    QWidget* Panel16;
    QPushButton* BackToPreview;
    QPushButton* SaveButton;

  public slots:
    void FormActivate();
    void FormCloseQuery();
    void FormClose();

    void ForwardToChooseDirClick();
    void BackToAboutClick();
    void ForwardToInputClick();
    void BackToChooseDirClick();
    void ForwardToFilesClick();
    void BackToInputClick();
    void ForwardToDirsClick();
    void BackToFilesClick();
    void ForwardToPreviewClick();
    void PlayOrderChange();
    void NameTreeChange();
    void BackToDirsClick();
    void ForwardToOutputClick();
    void BackToPreviewClick();
    void AboutButtonClick();

    void UseSpecificFilesClick();
    void AllowFilesClick();
    void AllowFilesAddClick();
    void AllowFilesRemoveClick();
    void FilesWithJustTitleClick();
    void ButtonTagsClick();
    void UseDirLabelsClick();
    void ButtonDirTmplHelpClick();
    void CountFilesClick();

    void FillDriveList();
    void ChooseDirComboBoxChange();
    void ChooseDirClick();
    void ChooseDirButtonClick();

    void StartInputPanelClick();
    void StopInputClick();
    void ShowInputCounts(int32_t files, int32_t folders);

    void SaveButtonClick();

  signals:
    // The user ended the program from the output page; the event loop is told to end.
    void terminationRequested();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildAboutPage();
    void buildDrivePage();
    void buildInputPage();
    void buildFilesPage();
    void buildDirsPage();
    void buildPreviewPage();
    void buildOutputPage();
    void onClick(QAbstractButton* button, void (TForm1::*handler)());
    // Shows a page and puts the focus on its way forward.
    void showPage(QWidget* page);
    void focusForward();

    void setSourcePath(const std::string& path);
    // The index of the drive that holds `folder`, or -1.
    [[nodiscard]] int driveHolding(const std::string& folder) const;
    // A path typed into the source field becomes the source; an unreadable one gives the
    // error box and false.
    bool takeTypedSource();
    [[nodiscard]] std::vector<platform::Drive> currentDrives() const;
    // Appends an item per drive; `firstCdRom` becomes the first CD-ROM's index if it is -1.
    void addDriveItems(const std::vector<platform::Drive>& drives, int& firstCdRom);
    void watchMounts();
    void refreshDriveList();
    // One run; true when it ended without a stop.
    bool runReading();
    // The option controls of every page into the job, at every change.
    void storeOptions();
    void storeFileOptions(ListOptions& options) const;
    void storeFolderOptions(ListOptions& options) const;
    void storeOutputOptions(core::OutputOptions& output) const;
    // The output page's choice of an output, and the output chosen.
    QRadioButton*& outputChoice(exporting::OutputKind kind);
    [[nodiscard]] exporting::OutputKind chosenOutput() const;
    void storeOnChange(QObject* control);
    // The settings kept between starts: the option controls by their keys, the last source
    // and the last target folder of each output.
    [[nodiscard]] std::vector<std::pair<QString, QAbstractButton*>> settingButtons() const;
    [[nodiscard]] std::vector<std::pair<QString, QLineEdit*>> settingFields() const;
    [[nodiscard]] QVariantMap optionsShown() const;
    void showOptions(const QVariantMap& options);
    void restoreSettings();
    void showLastSource();
    void saveSettings() const;
    void rememberSource();
    [[nodiscard]] QString lastTarget(exporting::OutputKind kind) const;
    void rememberTarget(exporting::OutputKind kind, const QString& target);
    // Builds the list from the reading and the options, reading the songs' tags and times
    // first where the options show some that are not read yet; keeps the selected line's
    // song in view, and shows the hint on the players' limits. Both run beside the
    // window's thread, with "Abbrechen". False where the user stopped one: the list is as
    // it was.
    bool rebuildPreview();
    // The list takes the room the hint below it leaves.
    void placePreviewAndHint();
    // Scrolls the preview to `row` of build number `build` once the list has laid that
    // row out: it lays out a long list in batches, while the window takes input.
    void keepInView(int row, int build);
    // Sets the count labels and shows the new lines of the trace.
    void drawProgress();

    TChooseDirDialog* chooseDirDialog_ = nullptr;
    TForm2* aboutDialog_ = nullptr;
    std::function<std::vector<platform::Drive>()> driveSource_;
    std::unique_ptr<platform::MountTableWatch> mountWatch_;
    core::Job job_;
    PreviewModel* previewModel_;
    int previewBuilds_ = 0;
    int builtOrder_ = 0;     // the PlayOrder index the shown list was built in
    int builtNameTree_ = 0;  // the NameTree index the shown list was built in
    bool activated_ = false;
    bool runActive_ = false;
    bool restartPending_ = false;
    bool runStopped_ = false;  // "Abbrechen" was clicked during the run shown
    FolderTraceModel* traceModel_ = nullptr;
    WalkCounts latestCounts_;
    WalkCounts shownCounts_;      // what the count labels say
    quint64 lastStartPress_ = 0;  // when a button that starts a reading was last pressed
    WorkProgress* runningWork_ = nullptr;
    bool closeAfterWork_ = false;
    QSize grown_;  // how far the window has grown beyond its design size
    QVariantMap defaults_;
    bool settingsShown_ = false;    // the pages show the stored settings: changes are kept
    bool extensionsShown_ = false;  // the extension list came from the settings
    std::string lastSource_;
    bool lastSourceIsFolder_ = false;
    QMap<QString, QString> lastTargets_;  // by the output's key
    bool sourceTyped_ = false;            // the source field holds what the user typed
};

}  // namespace spurfix::ui
