/*
 * Builds the pane shown without a selected recording: a waveform header, the drop box and an
 * output list without rows, stacked in one column. The layout is made once in the constructor;
 * afterwards resizeEvent() adjusts the box's height and sync() the colour of the formats line. The
 * button hands its click to the model.
 */
#include "Quenvale/workbench/EmptyWorkspace.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/cut/TableHeading.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

// A pane 600 high gives a box of 288; one 400 high would give 192 and gets the minimum of 220
// instead.
double dropBoxHeight(double paneHeight) { return std::max(0.48 * paneHeight, 220.0); }

// The inset fill with a dashed border 14 inside its edges, around its content.
class EmptyWorkspace::DropBox : public QWidget {
public:
    explicit DropBox(QWidget* parent) : QWidget(parent) {}

    static constexpr int margin = 14;

protected:
    // Fill and dashes are looked up from the widget's ink at each paint, so no colour is stored
    // here that could go stale.
    void paintEvent(QPaintEvent*) override {
        const Ink ink = inkOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), inkColor(ink, palette::inset));
        QPen dash(inkColor(ink, palette::border), 1);
        // Dash lengths count in pen widths: with a pen 1 wide, 4 drawn and 4 left out.
        dash.setDashPattern({4, 4});
        dash.setDashOffset(0);
        // A square or round cap would lengthen each dash at both ends and narrow the gaps.
        dash.setCapStyle(Qt::FlatCap);
        dash.setJoinStyle(Qt::MiterJoin);
        dash.setMiterLimit(10);
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        // Along the inside edge of the rectangle 14 in: the line's middle half a pixel further in.
        painter.drawRect(QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5));
    }
};

EmptyWorkspace::EmptyWorkspace(WorkspaceModel& model, QWidget* parent)
    : Pane(model, accessible::emptyWorkspace, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PanelHeader(QStringLiteral("波形编辑"), nullptr, this));
    column->addWidget(new Rule(false, this));

    dropBox_ = new DropBox(this);
    dropBox_->setAccessibleName(QString::fromUtf8(accessible::dropBox));
    auto* content = new QVBoxLayout(dropBox_);
    // The same margin as the dashed border, so the content is laid out inside it.
    content->setContentsMargins(DropBox::margin, DropBox::margin, DropBox::margin, DropBox::margin);
    // 11 between the items, 3 more above the button.
    content->setSpacing(0);
    // This stretch and the equal one after the button keep the content centred vertically as the
    // box grows.
    content->addStretch(1);
    invitation_ = new QLabel(QStringLiteral("将录音拖到这里"), dropBox_);
    invitation_->setFont(uiFont(21, FontWeight::semibold));
    formats_ = new QLabel(QStringLiteral("WAV、BWF、RF64、BW64"), dropBox_);
    formats_->setFont(uiFont(12));
    for (QLabel* label : {invitation_, formats_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
    }
    content->addWidget(invitation_, 0, Qt::AlignHCenter);
    content->addSpacing(11);
    content->addWidget(formats_, 0, Qt::AlignHCenter);
    choose_ = new QuenvaleButton(chooseTitle, dropBox_);
    // Also while an import still reads files: the panel adds more.
    connect(choose_, &QAbstractButton::clicked, this, [this] { model_.chooseRecordings(); });
    content->addSpacing(11 + 3);
    content->addWidget(choose_, 0, Qt::AlignHCenter);
    content->addStretch(1);
    column->addWidget(dropBox_);

    column->addWidget(new Rule(false, this));
    auto* count = new QLabel(QStringLiteral("0 个文件"), this);
    count->setTextFormat(Qt::PlainText);
    column->addWidget(new PanelHeader(QStringLiteral("输出清单"), count, this));
    column->addWidget(new TableHeading(this));
    // Takes up the height left below the heading, which keeps the sections above at the top.
    column->addStretch(1);
}

QWidget* EmptyWorkspace::dropBox() const { return dropBox_; }

void EmptyWorkspace::resizeEvent(QResizeEvent* event) {
    Pane::resizeEvent(event);
    // The box's share depends on the pane's whole height, which a layout stretch could not express
    // together with the minimum, so it is set again on each resize and rounded to whole pixels.
    sync::fixedHeight(dropBox_, int(std::lround(dropBoxHeight(height()))));
}

void EmptyWorkspace::sync(const PaneUpdate& update) {
    // colouredFor_ starts empty, so the first sync sets the colour; later ones do so only when the
    // ink differs.
    if (colouredFor_ == update.ink) return;
    colouredFor_ = update.ink;
    sync::foreground(formats_, inkColor(update.ink, palette::mutedText));
}

}  // namespace quenvale
