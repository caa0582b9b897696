#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <mutex>
#include <string>
#include <vector>

#include "engine/directory_walk.h"
#include "engine/line_list.h"

namespace spurfix::ui {

// The folders a reading entered, one line each: the source folder, then every folder in
// the order the walk entered it.
class FolderTraceModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void clear();
    // A folder entered, the source first. Shown at the next flush().
    void addFolder(std::string_view folderPath);
    // The folder on line `row` could not be read: its line is marked, "nicht lesbar".
    void markUnreadable(size_t row);
    // Shows the folders added since the last flush; true when there were any.
    bool flush();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  private:
    LineList folders_;
    size_t shown_ = 0;                      // of them, how many the view knows
    std::vector<uint32_t> unreadableRows_;  // ascending
};

// The trace as the walk hands it over from its own thread: the window takes what came
// since it last looked, once a frame.
class FolderTraceFeed : public WalkTrace {
  public:
    void folderEntered(std::string_view folderPath) override;
    void folderUnreadable(std::string_view folderPath) override;
    // On the window's thread: gives `model` the folders entered since the last call.
    void deliverTo(FolderTraceModel& model);

  private:
    std::mutex mutex_;
    LineList pending_;
    std::vector<uint32_t> pendingUnreadable_;  // rows of the whole trace
    size_t entered_ = 0;
};

// `text` as it fits into `width` pixels: whole where it fits, else with an ellipsis in
// the middle that leaves the beginning's first third and as much of the end as fits, so
// that paths with the same long beginning still show their own folder's name.
QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width);

// The trace as the reading page shows it: read-only lines as wide as the view, each
// from its start, a line wider than the view shortened in its middle (the whole line in
// its tooltip and on copy), a vertical scroll bar and no horizontal one, so that the
// lines' beginnings are in view in every frame of a reading. Selected lines are copied
// with the usual shortcut.
class FolderTraceView : public QListView {
    Q_OBJECT
  public:
    explicit FolderTraceView(QWidget* parent = nullptr);
    // All lines, whole.
    [[nodiscard]] QStringList lines() const;
    // After new lines: shows the last one.
    void followNewLines();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Every line is one grid cell as wide as the view: nothing is measured per line, and
    // a reading may add a hundred thousand.
    void fitGridToView();
};

}  // namespace spurfix::ui
