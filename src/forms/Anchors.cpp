/*
 * Places each added child from its design rectangle and the parent's growth beyond its design
 * size, now and on each parent resize seen by the installed filter, which passes every event on.
 */
#include "forms/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace qv {

TAnchors::TAnchors(QWidget* parent, QSize designSize)
    : QObject(parent), FParent(parent), FDesignSize(designSize) {
    parent->installEventFilter(this);
}

void TAnchors::Add(QWidget* child, QRect designRect, Qt::Edges edges) {
    FItems.push_back({child, designRect, edges});
    Place(FItems.back());
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FParent && event->type() == QEvent::Resize) {
        for (const TItem& item : FItems) {
            Place(item);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TAnchors::Place(const TItem& item) const {
    // Example: design width 400, parent 500, so dw is 100; a child at x 10, 80 wide, anchored left
    // and right becomes 180 wide, while one anchored right only moves to x 110.
    const int dw = FParent->width() - FDesignSize.width();
    const int dh = FParent->height() - FDesignSize.height();
    QRect r = item.Design;
    if (item.Edges & Qt::RightEdge) {
        if (item.Edges & Qt::LeftEdge) {
            r.setWidth(std::max(0, r.width() + dw));
        } else {
            r.moveLeft(r.left() + dw);
        }
    }
    if (item.Edges & Qt::BottomEdge) {
        if (item.Edges & Qt::TopEdge) {
            r.setHeight(std::max(0, r.height() + dh));
        } else {
            r.moveTop(r.top() + dh);
        }
    }
    item.Child->setGeometry(r);
}

}  // namespace qv
