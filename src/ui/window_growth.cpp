// The window may grow beyond its design size: the preview list and the trace of the
// reading take the room, the frame of each page follows, and every other control keeps
// its place and size. The design size is the smallest and the first.
#include <QFrame>
#include <QResizeEvent>
#include <QStackedWidget>

#include "ui/folder_trace.h"
#include "ui/page_frame.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!activated_) {
        return;  // until the first activation the window has its design size and tab row
    }
    grown_ = QSize(std::max(0, width() - kWidth), std::max(0, height() - kHeight));
    PageControl1->setGeometry(0, 0, kWidth + grown_.width(), kHeight + grown_.height());
    Panel1->resize(width(), Panel1->height());
    // Every page, not only the one shown: the stack sizes a page only once it shows it.
    for (int i = 0; i < PageControl1->count(); ++i) {
        PageControl1->widget(i)->resize(PageControl1->size());
        PlaceFrame(PageControl1->widget(i), grown_);
    }
    InputPreview->setGeometry(kBorder, kContentTop + 80, kInnerWidth + grown_.width(),
                              kContentHeight - 80 + grown_.height());
    placePreviewAndHint();
}

}  // namespace spurfix::ui
