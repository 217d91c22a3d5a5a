#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace qv {

// Keeps children of one parent at design positions that follow the parent's edges they are
// anchored to: a child anchored left and right stretches with the parent, one anchored right
// only moves with the parent's right edge. Installed on the parent; main thread only.
class TAnchors : public QObject {
    Q_OBJECT
  public:
    // designSize: the parent's size that the children's design rectangles refer to.
    TAnchors(QWidget* parent, QSize designSize);

    // Places child at designRect now and after every resize of the parent.
    void Add(QWidget* child, QRect designRect, Qt::Edges edges);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TItem {
        QWidget* Child;
        QRect Design;
        Qt::Edges Edges;
    };
    void Place(const TItem& item) const;

    QWidget* FParent;
    QSize FDesignSize;
    QVector<TItem> FItems;
};

}  // namespace qv
