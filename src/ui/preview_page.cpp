// The preview page: the song list built from the reading and the options.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <optional>
#include <utility>

#include "ui/background_work.h"
#include "ui/page_frame.h"
#include "ui/preview_model.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

namespace {
constexpr int kOrderHeight = 22;
}  // namespace

void TForm1::buildPreviewPage() {
    Sheet_Preview = MakePage(PageControl1, QStringLiteral("Sheet_Preview"));
    PageControl1->addWidget(Sheet_Preview);
    MakeTitleBand(Sheet_Preview, QStringLiteral("StaticText12"), QStringLiteral(" Vorschau"));
    // The order first: it decides the numbers the list below shows.
    PlayOrder = Make<QComboBox>(Sheet_Preview, QStringLiteral("PlayOrder"),
                                QRect(kBorder, kContentTop, kInnerWidth, kOrderHeight));
    PlayOrder->addItems({QStringLiteral("wie eingelesen"),
                         QStringLiteral("CD-Spieler: Ordner für Ordner"),
                         QStringLiteral("Autoradio: Ebene für Ebene")});
    // Which names of a disc the player reads decides the order within its folders.
    NameTree =
        Make<QComboBox>(Sheet_Preview, QStringLiteral("NameTree"),
                        QRect(kBorder, kContentTop + kOrderHeight + 2, kInnerWidth, kOrderHeight));
    NameTree->addItems({QStringLiteral("Spieler liest lange Namen (Joliet)"),
                        QStringLiteral("Spieler liest kurze Namen (ISO 9660)")});
    NameTree->setToolTip(
        QStringLiteral("Eine CD trägt jeden Namen zweimal: lang (Joliet) und kurz (ISO 9660), "
                       "jeweils anders sortiert. Spieler, die Titel anzeigen, lesen die langen "
                       "Namen."));
    NameTree->setEnabled(false);
    Preview = Make<QListView>(Sheet_Preview, QStringLiteral("Preview"), QRect());
    PlayerHint = Make<QLabel>(Sheet_Preview, QStringLiteral("PlayerHint"), QRect());
    PlayerHint->setWordWrap(true);
    PlayerHint->hide();
    placePreviewAndHint();
    // Every line has the same height, so that a million lines scroll without measuring.
    Preview->setUniformItemSizes(true);
    Preview->setLayoutMode(QListView::Batched);
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewModel_ = new PreviewModel(this);
    Preview->setModel(previewModel_);

    QWidget* bar = MakeBottomBar(Sheet_Preview, QStringLiteral("BarPreview"));
    BackToDirs = MakeBackButton(bar, QStringLiteral("BackToDirs"), true);
    ForwardToOutput =
        MakeForwardButton(bar, QStringLiteral("ForwardToOutput"), QStringLiteral("Weiter >>"));

    connect(PlayOrder, &QComboBox::currentIndexChanged, this, &TForm1::PlayOrderChange);
    connect(NameTree, &QComboBox::currentIndexChanged, this, &TForm1::NameTreeChange);
    onClick(BackToDirs, &TForm1::BackToDirsClick);
    onClick(ForwardToOutput, &TForm1::ForwardToOutputClick);
}

void TForm1::ForwardToPreviewClick() {
    if (rebuildPreview()) {
        showPage(Sheet_Preview);
    }
}

void TForm1::PlayOrderChange() {
    // Sorting whole paths has no meaning in a player's order; a name tree has no meaning
    // in any other.
    CheckSortData->setEnabled(PlayOrder->currentIndex() == 0);
    NameTree->setEnabled(PlayOrder->currentIndex() != 0);
    if (!rebuildPreview()) {
        // Stopped: the list stays as it was, and so does the order it was built in.
        const QSignalBlocker quiet(PlayOrder);
        PlayOrder->setCurrentIndex(builtOrder_);
        CheckSortData->setEnabled(builtOrder_ == 0);
        NameTree->setEnabled(builtOrder_ != 0);
        storeOptions();
    }
}

void TForm1::NameTreeChange() {
    if (!rebuildPreview()) {
        const QSignalBlocker quiet(NameTree);
        NameTree->setCurrentIndex(builtNameTree_);
        storeOptions();
    }
}

bool TForm1::rebuildPreview() {
    storeOptions();
    // The selected line is found again by the scan list's line it was made from.
    const QModelIndex selected = Preview->currentIndex();
    std::optional<std::pair<uint32_t, EntryKind>> keep;
    if (selected.isValid() && job_.list().hasSourceLine(selected.row())) {
        keep = {job_.list().sourceLine(selected.row()), job_.list().kind(selected.row())};
    }

    // A million lines take seconds: the tags and the list are made beside the window's
    // thread, which repaints meanwhile and offers "Abbrechen". Every list is made so, the
    // short ones too, so that there is one way to a list. The control that had the focus
    // (the order's list, say) gets it back.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const auto refocus = [&] {
        if (focused != nullptr && focused->isVisible() && focused->isEnabled()) {
            focused->setFocus(Qt::OtherFocusReason);
        }
    };
    if (job_.songFactsMissing()) {
        std::optional<core::SongFactsReading> facts;
        const bool read = runInBackground(QStringLiteral("Tags"), [&](WorkProgress& work) {
            facts = job_.readMissingSongFacts(work);
            if (!facts) {
                throw Stopped();
            }
        });
        if (!read) {
            refocus();
            return false;  // the user stopped the reading of the tags
        }
        job_.addSongFacts(std::move(*facts));
    }
    core::BuiltList built;
    const bool finished = runInBackground(QStringLiteral("Liste"),
                                          [&](WorkProgress& work) { built = job_.makeList(work); });
    refocus();
    if (!finished) {
        return false;
    }
    ++previewBuilds_;
    builtOrder_ = PlayOrder->currentIndex();
    builtNameTree_ = NameTree->currentIndex();
    previewModel_->setLines(nullptr);
    job_.setList(std::move(built));
    previewModel_->setLines(&job_.list(), &job_.counts().notFiles,
                            [this](size_t line) { return job_.songCheck(line); });
    PlayerHint->setText(QString::fromStdString(job_.playerHint()));
    placePreviewAndHint();

    if (keep) {
        const PreviewList& after = job_.list();
        for (size_t row = 0; row < after.size(); ++row) {
            if (after.hasSourceLine(row) && after.sourceLine(row) == keep->first &&
                after.kind(row) == keep->second) {
                Preview->setCurrentIndex(previewModel_->index(static_cast<int>(row)));
                keepInView(static_cast<int>(row), previewBuilds_);
                break;
            }
        }
    }
    return true;
}

void TForm1::keepInView(int row, int build) {
    if (build != previewBuilds_ || row >= previewModel_->rowCount()) {
        return;  // a newer list took its place
    }
    const QModelIndex index = previewModel_->index(row);
    if (Preview->visualRect(index).isValid()) {
        Preview->scrollTo(index, QAbstractItemView::PositionAtCenter);
        return;
    }
    QTimer::singleShot(0, this, [this, row, build] { keepInView(row, build); });
}

void TForm1::placePreviewAndHint() {
    // The list takes whatever room the window has grown by.
    const int width = kInnerWidth + grown_.width();
    const int listTop = kContentTop + 2 * kOrderHeight + 6;
    int listHeight = kContentTop + kContentHeight + grown_.height() - listTop;
    PlayerHint->setVisible(!PlayerHint->text().isEmpty());
    if (PlayerHint->isVisibleTo(Sheet_Preview)) {
        const int hintHeight = PlayerHint->heightForWidth(width);
        listHeight -= hintHeight + 2;
        PlayerHint->setGeometry(kBorder, listTop + listHeight + 2, width, hintHeight);
    }
    Preview->setGeometry(kBorder, listTop, width, listHeight);
}

void TForm1::BackToDirsClick() {
    showPage(Sheet_Dirs);
}

void TForm1::ForwardToOutputClick() {
    showPage(Sheet_Output);
}

}  // namespace spurfix::ui
