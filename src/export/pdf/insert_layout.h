#pragma once

// How the CD insert lays the list out: the size of its text, its columns, which rows each
// line breaks into and in which square, column and row each stands. The renderer
// (cd_insert.cpp) lays the list out here and draws what is placed.

#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/preview_list.h"
#include "engine/song_info.h"
#include "work/progress.h"

class QBuffer;
class QPdfWriter;

namespace spurfix::exporting {

// Millimetres on A4, where the squares stand.
namespace insert {
inline constexpr double kPageWidth = 210;
inline constexpr double kSquare = 120;
inline constexpr double kSquareLeft = (kPageWidth - kSquare) / 2;
inline constexpr double kSquareTops[] = {18, 18 + kSquare + 21};
inline constexpr double kPadding = 6;
inline constexpr double kInner = kSquare - 2 * kPadding;
inline constexpr double kColumnGap = 4;
inline constexpr double kFooter = 4.5;
inline constexpr double kNumberGap = 1.6;
}  // namespace insert

// The insert's font at a size.
QFont InsertFont(double points, bool bold);
// The height of a row of text at a size, in millimetres.
double InsertLineHeight(double points);

// One line of the list as the insert shows it.
struct InsertItem {
    bool label;
    QString number;  // a file line's number, empty where it has none
    QString title;
    QString time;  // a song's playing time, right-aligned in the column; empty without one
};

// One row of an item's text: [from, to), with a hyphen after it where a word was broken.
struct InsertRow {
    qsizetype from;
    qsizetype to;
    bool hyphen;
};

// One row of the list at its place: square, column, row; the part of the item's text.
struct PlacedRow {
    int square;
    int column;
    int row;
    const InsertItem* item;
    bool first;  // the item's first row, which shows its number and time
    InsertRow part;
};

// The list laid out in squares of 12 cm: in columns with the numbers aligned, in the
// largest size (at least 6 pt) that needs no more squares than 6 pt would. Rows break
// between words, and inside a word, with a hyphen, only where the word is wider than its
// column; a song's title wraps before the column of the times. Widths are measured as a
// PDF draws them: outlines without hinting, which scale with the size.
class InsertLayout {
  public:
    // Throws Stopped when `progress` says so.
    InsertLayout(const PreviewList& preview, const SongInfoTable* times, Progress& progress);
    ~InsertLayout();
    InsertLayout(const InsertLayout&) = delete;
    InsertLayout& operator=(const InsertLayout&) = delete;

    [[nodiscard]] double fontPoints() const { return points_; }
    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] int squares() const { return squares_; }
    [[nodiscard]] size_t items() const { return items_.size(); }
    // "Gesamtdauer 1:02:03" for the first square, empty where there is none to show.
    [[nodiscard]] const QString& total() const { return total_; }

    // In millimetres: a list column; the numbers' column in front of the titles, with its
    // gap (0 without numbers); the heading, the total and the rule on the first square.
    [[nodiscard]] double columnWidth() const;
    [[nodiscard]] double numberColumn() const;
    [[nodiscard]] double headingHeight() const;

    // Calls `draw` for every row of the list, in order. Throws Stopped.
    void place(Progress& progress, const std::function<void(const PlacedRow&)>& draw) const;

    // The widths of characters as the layout measures them (insert_layout.cpp).
    class Widths;

  private:
    int placeAt(double points, int columns, Progress& progress,
                const std::function<void(const PlacedRow&)>& draw) const;

    std::unique_ptr<QBuffer> sink_;
    std::unique_ptr<QPdfWriter> device_;
    std::unique_ptr<Widths> widths_;
    std::vector<InsertItem> items_;
    QString total_;
    double points_ = 0;
    int columns_ = 1;
    int squares_ = 1;
};

}  // namespace spurfix::exporting
