/*
 * Builds the frame every wizard page shares at the design size of 335 by 248 pixels: the page, its
 * content box, the yellow title band and the bottom bar with its back and forward buttons. The
 * band and the bar carry one dynamic property and the forward button another. PlaceFrame uses them
 * to find these parts among a page's direct children and stretch them when the window grows, so
 * the band and the bar must be made with the page itself as parent.
 */
#include "ui/page_frame.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/fonts.h"

namespace spurfix::ui {

using namespace page_geometry;

QColor InfoYellow() {
    return {0xff, 0xff, 0xdc};
}

namespace {
// Marks the title band and the bottom bar, which follow the page's width.
constexpr char kFrameProperty[] = "spurfixFrame";
}  // namespace

QWidget* MakePage(QWidget* parent, const QString& name) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    // The minimum size keeps the page from shrinking below the design size.
    page->setMinimumSize(kWidth, kHeight);
    page->resize(kWidth, kHeight);
    return page;
}

QGroupBox* MakeContentBox(QWidget* page, const QString& name) {
    // With the design constants the box runs from y 44 (4 + 36 + 4) down to 208: it is 164 pixels
    // high and 327 wide, and it leaves 4 pixels above the bar at 212.
    return Make<QGroupBox>(page, name, QRect(kBorder, kContentTop, kInnerWidth, kContentHeight));
}

QLabel* MakeTitleBand(QWidget* page, const QString& name, const QString& text) {
    auto* band = new QLabel(text, page);
    band->setObjectName(name);
    band->setGeometry(kBorder, kBorder, kInnerWidth, kTitleHeight);
    band->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    band->setFont(ArialFont(29, true, true));
    band->setAutoFillBackground(true);
    // The band's yellow is the design's, in a dark palette too: so is its black text.
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, InfoYellow());
    palette.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(palette);
    band->setProperty(kFrameProperty, QStringLiteral("band"));
    return band;
}

QWidget* MakeBottomBar(QWidget* page, const QString& name) {
    auto* bar = new QWidget(page);
    bar->setObjectName(name);
    // The bar spans y 212 to 244, which leaves the 4-pixel border at the page's bottom of 248.
    bar->setGeometry(kBorder, kBarTop, kInnerWidth, kBarHeight);
    bar->setProperty(kFrameProperty, QStringLiteral("bar"));
    return bar;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, bool bold) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter presses the focused button, as it did on the platform the wizard came from.
    button->setAutoDefault(true);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

namespace {
// Marks the forward button: the default look alone does not tell it, since Qt lends the
// default look to any button that has the focus.
constexpr char kForwardProperty[] = "spurfixForward";
}  // namespace

QPushButton* MakeForwardButton(QWidget* bar, const QString& name, const QString& text) {
    QPushButton* button = MakeButton(bar, name, text, true);
    button->setDefault(true);
    button->setProperty(kForwardProperty, true);
    // The button ends flush with the bar's right edge at x 327 - 96 = 231. PlaceFrame moves it the
    // same way when the bar widens.
    button->setGeometry(kInnerWidth - kButtonWidth, 2, kButtonWidth, kButtonHeight);
    return button;
}

QPushButton* MakeBackButton(QWidget* bar, const QString& name, bool bold) {
    QPushButton* button = MakeButton(bar, name, QStringLiteral("<< Zurück"), bold);
    button->setGeometry(0, 2, kButtonWidth, kButtonHeight);
    return button;
}

QPushButton* ForwardButtonOf(const QWidget* page) {
    // findChildren searches all descendants, not only direct children, and the first marked button
    // found is returned.
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->property(kForwardProperty).toBool()) {
            return button;
        }
    }
    return nullptr;
}

// For example, with grown (40, 20) the band and the bar become 367 wide, the bar moves to y 232
// and the forward button to x 271. Only the page's direct children are checked, so a band or bar
// nested deeper is not moved.
void PlaceFrame(QWidget* page, QSize grown) {
    const int width = kInnerWidth + grown.width();
    for (QWidget* part : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString kind = part->property(kFrameProperty).toString();
        if (kind == QStringLiteral("band")) {
            part->setGeometry(kBorder, kBorder, width, kTitleHeight);
        } else if (kind == QStringLiteral("bar")) {
            part->setGeometry(kBorder, kBarTop + grown.height(), width, kBarHeight);
            if (QPushButton* forward = ForwardButtonOf(part)) {
                forward->move(width - kButtonWidth, forward->y());
            }
        }
    }
}

void SetEnabledLook(QWidget* field, bool enabled) {
    QPalette palette = field->palette();
    // The colour comes from the application palette, not from the field's own, and it is written
    // to all three colour groups, so the field shows it in whatever state Qt draws it, disabled
    // included.
    const QColor colour =
        QApplication::palette().color(enabled ? QPalette::Base : QPalette::Button);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
    }
    field->setPalette(palette);
}

}  // namespace spurfix::ui
