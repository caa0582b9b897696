/*
 * Shows, one line per folder, the folders a directory walk enters, as a list that grows while the
 * walk runs. The walk calls FolderTraceFeed from its own thread, and the feed collects entered
 * folders and unreadable rows under a mutex. The window's thread calls deliverTo to move them into
 * FolderTraceModel, then flush to announce the new rows to the view. The model holds every added
 * folder but reports only the flushed ones, and it marks unreadable rows with red text and a
 * tooltip. FolderTraceView draws lines shortened by ElideKeepingEnd and copies them whole.
 */
#include "ui/folder_trace.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "ui/byte_text.h"

namespace spurfix::ui {

void FolderTraceModel::clear() {
    // Everything is cleared inside one model reset, so attached views drop all rows at once.
    beginResetModel();
    folders_.clear();
    unreadableRows_.clear();
    shown_ = 0;
    endResetModel();
}

void FolderTraceModel::addFolder(std::string_view folderPath) {
    // The folder stays invisible to views until flush, because rowCount reports only shown_.
    folders_.append(folderPath);
}

void FolderTraceModel::markUnreadable(size_t row) {
    // data finds marks by binary search, so rows must arrive in ascending order.
    unreadableRows_.push_back(static_cast<uint32_t>(row));
}

bool FolderTraceModel::flush() {
    // Nothing new: no insert notification is sent.
    if (shown_ == folders_.size()) {
        return false;
    }
    // One notification covers all new rows. For example, with shown_ 10 and 25 folders held, rows
    // 10 to 24 are announced. shown_ changes between begin and end, so the view sees the new count
    // when the insert ends.
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(folders_.size()) - 1);
    shown_ = folders_.size();
    endInsertRows();
    return true;
}

int FolderTraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant FolderTraceModel::data(const QModelIndex& index, int role) const {
    if ((role == Qt::ToolTipRole || role == Qt::ForegroundRole) && index.isValid() &&
        std::binary_search(unreadableRows_.begin(), unreadableRows_.end(),
                           static_cast<uint32_t>(index.row()))) {
        if (role == Qt::ToolTipRole) {
            return QStringLiteral("nicht lesbar");
        }
        // Red that keeps its contrast on a light and on a dark base.
        const bool darkBase = QApplication::palette().color(QPalette::Base).lightness() < 128;
        return QColor(darkBase ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x00, 0x20));
    }
    // Rows held but not yet flushed give nothing, even though folders_ already has them.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return DisplayText(folders_[static_cast<size_t>(index.row())]);
}

void FolderTraceFeed::folderEntered(std::string_view folderPath) {
    // Called on the walk's thread, so each update happens under the lock.
    const std::lock_guard lock(mutex_);
    pending_.append(folderPath);
    ++entered_;
}

void FolderTraceFeed::folderUnreadable(std::string_view /*folderPath*/) {
    // The folder just entered: its line is the last.
    const std::lock_guard lock(mutex_);
    // entered_ is never reduced, so the row counts over the whole trace. It points at the latest
    // folder passed to folderEntered.
    pendingUnreadable_.push_back(static_cast<uint32_t>(entered_ - 1));
}

void FolderTraceFeed::deliverTo(FolderTraceModel& model) {
    LineList folders;
    std::vector<uint32_t> unreadable;
    {
        const std::lock_guard lock(mutex_);
        // Swapping takes the pending lists and leaves empty ones, so the lock is released before
        // the model is touched and the walk is not held up by it.
        std::swap(folders, pending_);
        std::swap(unreadable, pendingUnreadable_);
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        model.addFolder(folders[i]);
    }
    // Marks are added after the folders, so each marked row is already held by the model.
    for (const uint32_t row : unreadable) {
        model.markUnreadable(row);
    }
}

// For example, with width 300 and a 10 px ellipsis, room is 290. The head may take at most 96 px,
// and the tail gets 290 minus the head's actual width.
QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    // Clamped at zero: on a very narrow width both parts come out empty and only the ellipsis is
    // returned.
    const int room = std::max(0, width - metrics.horizontalAdvance(ellipsis));
    // The beginning takes a third at most, the end all that is left: both are found by
    // bisection on whole characters, the end's length last, so it takes any slack.
    const auto longestFitting = [&](qsizetype most, const auto& part, int pixels) {
        qsizetype low = 0;
        qsizetype high = most;
        while (low < high) {
            // Rounding up makes low advance on each fit, so the loop ends. It finds the largest
            // count whose part fits, given that a longer part is never narrower.
            const qsizetype middle = (low + high + 1) / 2;
            if (metrics.horizontalAdvance(part(middle)) <= pixels) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        return low;
    };
    const qsizetype headLength = longestFitting(
        text.size(), [&](qsizetype n) { return text.left(n); }, room / 3);
    const QString head = text.left(headLength);
    const int left = room - metrics.horizontalAdvance(head);
    // The tail is limited to the characters the head left, so the two parts never overlap.
    const qsizetype tailLength = longestFitting(
        text.size() - headLength, [&](qsizetype n) { return text.right(n); }, left);
    return head + ellipsis + text.right(tailLength);
}

namespace {

// Draws each line shortened to its cell; the tooltip of a shortened line is the whole
// line, before what the model says about it.
class TraceLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QStyle* style =
            option->widget != nullptr ? option->widget->style() : QApplication::style();
        // One focus-frame margin plus a pixel is kept on each side of the text.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        option->text =
            ElideKeepingEnd(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
    }

  public:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem shown = option;
        // The shortened text is recomputed, because the tooltip holds the whole line only when
        // drawing shortened it.
        initStyleOption(&shown, index);
        const QString whole = index.data(Qt::DisplayRole).toString();
        QStringList tip;
        if (shown.text != whole) {
            tip << whole;
        }
        if (const QString said = index.data(Qt::ToolTipRole).toString(); !said.isEmpty()) {
            tip << said;
        }
        // With neither the whole line nor the model's tooltip, any open tooltip is hidden.
        // Returning true keeps the default tooltip from showing.
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPos(), tip.join(QLatin1Char('\n')), view,
                               view->visualRect(index));
        }
        return true;
    }
};

}  // namespace

FolderTraceView::FolderTraceView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    // Laid out in one pass: in batches, the newest lines at the bottom would wait for the
    // batches before them, and the frames between would show an empty trace. With lines
    // of one size the pass costs little.
    setLayoutMode(QListView::SinglePass);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setItemDelegate(new TraceLineDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid is sized once here, with the current viewport, and again on each resize.
    fitGridToView();
}

void FolderTraceView::fitGridToView() {
    // Every row is one cell as wide as the viewport and one text line plus 2 px high.
    setGridSize(QSize(viewport()->width(), fontMetrics().height() + 2));
}

void FolderTraceView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitGridToView();
}

void FolderTraceView::followNewLines() {
    scrollToBottom();
    // Scrolling to the start keeps the lines' beginnings in view.
    horizontalScrollBar()->setValue(0);
}

QStringList FolderTraceView::lines() const {
    QStringList all;
    // Reads the model's display text, which the delegate does not shorten, so the lines come out
    // whole; without a model the list is empty.
    for (int row = 0; model() != nullptr && row < model()->rowCount(); ++row) {
        all << model()->index(row, 0).data().toString();
    }
    return all;
}

void FolderTraceView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QModelIndexList selected = selectionModel()->selectedRows();
        // Sorted into row order, because selectedRows follows the order in which rows were
        // selected.
        std::sort(selected.begin(), selected.end());
        QStringList texts;
        for (const QModelIndex& index : selected) {
            texts << index.data().toString();
        }
        QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
        // Accepted here so the base class does not handle the shortcut as well.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace spurfix::ui
