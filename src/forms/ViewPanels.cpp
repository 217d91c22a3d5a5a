/*
 * Builds the text view's two panels as children of the window. Each control is placed by a
 * TAnchors from its rectangle in a 718-pixel-wide design, keeping the edges named to it, and
 * ShowForWidth shows one panel and hides the other. The wide panel's three check boxes are not
 * anchored. Instead, an event filter on that panel calls PlaceWideSwitches at each resize, which
 * puts the boxes in the top row or wraps them below and sets the panel's height. ChainTabOrder
 * links both panels' controls after a given widget.
 */
#include "forms/ViewPanels.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "forms/Anchors.h"
#include "forms/TrackBar.h"

namespace qv {
namespace {

// Its width is the design width that both panels' anchors scale from.
constexpr QSize kDesignClient(718, 522);
const QString kInsertText = QString::fromUtf8("Indsæt tekst");
const QString kTextSize = QString::fromUtf8("Skriftstørrelse");
const QString kInflectedForms = QString::fromUtf8("Bøjede former");
const QString kSlowMotion = QStringLiteral("Langsomt");
const QString kMirror = QStringLiteral("Spejlvendt");
// "Bøjede former" where the wide panel's design has room for it, right of the label.
constexpr QRect kInflectedDesign(120, 6, 150, 19);
// Where a box of the wide panel's top row must end: before the hidden size label, whose design
// place is this far from the panel's right edge.
constexpr int kTopRowRightMargin = 718 - 488;
// Fixed heights; the wide panel's is only its height while the boxes fit in the top row.
constexpr int kMainPanelHeight = 49;
constexpr int kNarrowPanelHeight = 104;
constexpr int kSwitchGap = 8;
constexpr int kSwitchRowHeight = 24;

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter in the window must not press a button.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

TTrackBar* MakeTrackBar(QWidget* parent, const QString& name) {
    auto* bar = new TTrackBar(parent);
    bar->setObjectName(name);
    // Both bars run from 10 to 500 and start at 100.
    bar->SetRange(TViewPanels::kMinTextSize, TViewPanels::kMaxTextSize);
    bar->SetValue(100);
    return bar;
}

QWidget* MakePanel(QWidget* parent, const QString& name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(height);
    return panel;
}

}  // namespace

TViewPanels::TViewPanels(QWidget* window) : QObject(window) {
    CreateMainPanel(window);
    CreateNarrowPanel(window);
}

void TViewPanels::CreateMainPanel(QWidget* window) {
    PanelMain = MakePanel(window, "PanelMain", kMainPanelHeight);
    lbTextSize = MakeLabel(PanelMain, "lbTextSize", kTextSize);
    tbTextSize = MakeTrackBar(PanelMain, "tbTextSize");
    lbFontSize = MakeLabel(PanelMain, "lbFontSize", "100%");
    // Hidden but still anchored; its design place sets where the wide panel's top row must end.
    lbFontSize->setVisible(false);
    btReset = MakeButton(PanelMain, "btReset", "Reset");
    btInsertText = MakeButton(PanelMain, "btInsertText", kInsertText);
    auto* anchors = new TAnchors(PanelMain, QSize(kDesignClient.width(), kMainPanelHeight));
    anchors->Add(lbTextSize, QRect(7, 8, 97, 17), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(tbTextSize, QRect(8, 25, 521, 19), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(lbFontSize, QRect(488, 5, 41, 17), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btReset, QRect(538, 19, 68, 22), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btInsertText, QRect(616, 19, 90, 22), Qt::TopEdge | Qt::RightEdge);
    // Placed by PlaceWideSwitches at every resize of the panel.
    cbInflectedForms = MakeCheckBox(PanelMain, "cbInflectedForms", kInflectedForms);
    cbSlowMotion = MakeCheckBox(PanelMain, "cbSlowMotion", kSlowMotion);
    cbMirror = MakeCheckBox(PanelMain, "cbMirror", kMirror);
    // The panel's Resize events reach eventFilter, which re-places the boxes.
    PanelMain->installEventFilter(this);
}

void TViewPanels::CreateNarrowPanel(QWidget* window) {
    PanelNarrowWidth = MakePanel(window, "PanelNarrowWidth", kNarrowPanelHeight);
    Button2 = MakeButton(PanelNarrowWidth, "Button2", kInsertText);
    Label1 = MakeLabel(PanelNarrowWidth, "Label1", kTextSize);
    lbFontSizeNarrow = MakeLabel(PanelNarrowWidth, "lbFontSizeNarrow", "100%");
    lbFontSizeNarrow->setVisible(false);
    tbTextSizeNarrow = MakeTrackBar(PanelNarrowWidth, "tbTextSizeNarrow");
    btReset100Narrow = MakeButton(PanelNarrowWidth, "btReset100Narrow", "Reset");
    auto* anchors =
        new TAnchors(PanelNarrowWidth, QSize(kDesignClient.width(), kNarrowPanelHeight));
    anchors->Add(Button2, QRect(8, 8, 90, 22), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(Label1, QRect(7, 32, 113, 17), Qt::LeftEdge | Qt::TopEdge);
    anchors->Add(lbFontSizeNarrow, QRect(671, 39, 39, 17), Qt::TopEdge | Qt::RightEdge);
    anchors->Add(tbTextSizeNarrow, QRect(8, 48, 699, 19),
                 Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->Add(btReset100Narrow, QRect(8, 72, 90, 22), Qt::LeftEdge | Qt::TopEdge);
    cbInflectedFormsNarrow =
        MakeCheckBox(PanelNarrowWidth, "cbInflectedFormsNarrow", kInflectedForms);
    anchors->Add(cbInflectedFormsNarrow, QRect(110, 9, 150, 20), Qt::LeftEdge | Qt::TopEdge);
    // Right of the label and right of "Reset": the free places left of where the hidden size
    // label stands at the widest narrow window.
    cbSlowMotionNarrow = MakeCheckBox(PanelNarrowWidth, "cbSlowMotionNarrow", kSlowMotion);
    // Width from the size hint, so each box is as wide as its text needs.
    anchors->Add(cbSlowMotionNarrow, QRect(126, 30, cbSlowMotionNarrow->sizeHint().width(), 18),
                 Qt::LeftEdge | Qt::TopEdge);
    cbMirrorNarrow = MakeCheckBox(PanelNarrowWidth, "cbMirrorNarrow", kMirror);
    anchors->Add(cbMirrorNarrow, QRect(110, 73, cbMirrorNarrow->sizeHint().width(), 20),
                 Qt::LeftEdge | Qt::TopEdge);
}

void TViewPanels::ChainTabOrder(QWidget* first) {
    const QList<QWidget*> order = {first,
                                   btReset,
                                   btInsertText,
                                   tbTextSize,
                                   cbInflectedForms,
                                   cbSlowMotion,
                                   cbMirror,
                                   btReset100Narrow,
                                   Button2,
                                   tbTextSizeNarrow,
                                   cbInflectedFormsNarrow,
                                   cbSlowMotionNarrow,
                                   cbMirrorNarrow};
    // Links each control to the next, from first through the narrow panel's last box.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void TViewPanels::PlaceWideSwitches() {
    const QList<QCheckBox*> boxes = {cbInflectedForms, cbSlowMotion, cbMirror};
    const int width = PanelMain->width();
    // The top row's right end: design right of 269 + 1, plus a gap and hint width per later box.
    // With hints 80 and 90 that is 270 + 88 + 98 = 456, which fits from a panel width of 686 up.
    int topRowEnd = kInflectedDesign.right() + 1;
    for (QCheckBox* box : boxes.mid(1)) {
        topRowEnd += kSwitchGap + box->sizeHint().width();
    }
    if (topRowEnd <= width - kTopRowRightMargin) {
        int x = kInflectedDesign.left();
        for (QCheckBox* box : boxes) {
            // "Bøjede former" keeps its design width of 150; the others take their hint.
            const int w =
                box == cbInflectedForms ? kInflectedDesign.width() : box->sizeHint().width();
            box->setGeometry(x, kInflectedDesign.top(), w, kInflectedDesign.height());
            x += w + kSwitchGap;
        }
        // Resets the height, since an earlier narrow width may have grown the panel.
        PanelMain->setFixedHeight(kMainPanelHeight);
        return;
    }
    // Below the design's controls, as many in a row as the width holds.
    int x = kSwitchGap;
    int y = kMainPanelHeight;
    for (QCheckBox* box : boxes) {
        const int w = box->sizeHint().width();
        // A box wraps only when it is not first in its row, so a box wider than the panel still
        // gets a row of its own. For example, at width 200 with hints 110, 80 and 90: the first
        // box is at x 8; the second would end at 206, past 192, so it wraps to y 73; the third
        // ends at 186 and stays in that row.
        if (x > kSwitchGap && x + w > width - kSwitchGap) {
            x = kSwitchGap;
            y += kSwitchRowHeight;
        }
        box->setGeometry(x, y, w, kInflectedDesign.height());
        x += w + kSwitchGap;
    }
    // In the example this gives 73 + 24 = 97. The height change resizes the panel and runs this
    // again, which gives the same layout at the same width.
    PanelMain->setFixedHeight(y + kSwitchRowHeight);
}

void TViewPanels::ShowForWidth(int outerWidth) {
    // A width equal to kNarrowWidth counts as narrow: 280 shows the narrow panel and 281 the wide
    // one.
    if (outerWidth > kNarrowWidth) {
        PanelMain->setVisible(true);
        PanelNarrowWidth->setVisible(false);
    } else {
        PanelNarrowWidth->setVisible(true);
        PanelMain->setVisible(false);
    }
}

bool TViewPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelMain && event->type() == QEvent::Resize) {
        PlaceWideSwitches();
    }
    // The event is passed on, so the panel still handles its own resize.
    return QObject::eventFilter(watched, event);
}

}  // namespace qv
