/*
 * Lays out the bar with the output folder and the export controls, and updates it from the model.
 * Two groups share the space beside the folder button, one for a running export and one for the
 * idle state, and sync() shows exactly one of them. Clicks only call the model; what they change
 * appears here with a later sync().
 */
#include "Quenvale/workbench/WorkbenchFooter.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/PathText.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

// The number of segments appears from two on: 3 gives "导出当前 · 3 段", while 0 and 1 both give the
// plain title.
QString exportCurrentTitle(std::int64_t count) {
    if (count >= 2) return QStringLiteral("导出当前 · ") + QString::number(count) + QStringLiteral(" 段");
    return QStringLiteral("导出当前录音");
}

// Up to 275 wide when there is room, the folder button at its leading edge, shortened to fit.
class WorkbenchFooter::FolderSlot : public QWidget {
public:
    FolderSlot(QuenvaleButton* button, QWidget* parent) : QWidget(parent), button_(button) {
        // The button arrives without a parent; from here on the slot owns it and positions it
        // without a layout.
        button_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(folderWidth);
    }

    // The preferred width is also the maximum, so the slot never grows past folderWidth, but in a
    // narrow bar it can shrink towards the button's minimum.
    QSize sizeHint() const override { return {folderWidth, button_->sizeHint().height()}; }
    QSize minimumSizeHint() const override { return button_->minimumSizeHint(); }

    // The button at its own width, as far as the slot reaches.
    void place() {
        // In a slot 275 wide, a button that wants 180 gets 180, and one that wants 320 gets 275
        // and has to shorten its text. The height stays the button's own, centred in the slot.
        const int width = std::min(button_->sizeHint().width(), this->width());
        button_->setGeometry(0, (height() - button_->sizeHint().height()) / 2, width, button_->sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    QuenvaleButton* button_;
};

// A plain text button, underlined in its own colour.
class WorkbenchFooter::LinkButton : public KeyboardButton {
public:
    LinkButton(const QString& text, QWidget* parent) : KeyboardButton(parent, FocusBorderShape::around) {
        setText(text);
        setFont(uiFont(12, FontWeight::medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Rounded up because a fractional text width cut to whole pixels could clip the last
        // character: 47.3 becomes 48. The height gets 2 more pixels.
        return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())) + 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        DisabledFade fade(this);
        // The painter is declared after the fade and so destroyed before it, which ends the
        // painting before the fade's destructor runs.
        QPainter painter(fade.device());
        QFont underlined = font();
        // Set on a copy, so the button's own font, which sizeHint() measures, stays as it is.
        underlined.setUnderline(true);
        painter.setFont(underlined);
        // Taking the Active group by name keeps the same text colour when the window is inactive
        // or the button is disabled.
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

WorkbenchFooter::WorkbenchFooter(WorkspaceModel& model, QWidget* parent) : Pane(model, accessible::footer, parent) {
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(10);

    title_ = new QLabel(QStringLiteral("输出目录"), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(uiFont(12, FontWeight::semibold));
    row->addWidget(title_);

    // Created without a parent, since the FolderSlot below adopts it.
    folder_ = new QuenvaleButton(noFolder);
    folder_->setLeadingSymbol(Symbol::folder, 12, FontWeight::medium, 6);
    folder_->setTextElideMode(Qt::ElideMiddle);
    folder_->setAccessibleName(QString::fromUtf8(accessible::outputFolder));
    connect(folder_, &QAbstractButton::clicked, this, [this] { model_.chooseOutputFolder(); });
    folderSlot_ = new FolderSlot(folder_, this);
    row->addWidget(folderSlot_);

    // While an export runs.
    exportGroup_ = new QWidget(this);
    auto* running = new QHBoxLayout(exportGroup_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(10);
    progress_ = new QProgressBar(exportGroup_);
    progress_->setAccessibleName(QString::fromUtf8(accessible::exportProgress));
    // The bar counts in whole steps; sync() scales the export's fraction from 0 to 1 onto this
    // range.
    progress_->setRange(0, progressSteps);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(progressWidth);
    running->addWidget(progress_);
    progressText_ = new QLabel(exportGroup_);
    progressText_->setTextFormat(Qt::PlainText);
    progressText_->setFont(uiFont(12));
    progressText_->setAccessibleName(QString::fromUtf8(accessible::exportProgressText));
    running->addWidget(progressText_);
    running->addStretch(1);
    cancel_ = new QuenvaleButton(cancelTitle, exportGroup_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelExport(); });
    running->addWidget(cancel_);
    // Hidden from the start, so that until the first sync() the bar shows the idle state. Both
    // groups have the same stretch, and the visible one takes all the remaining width.
    exportGroup_->hide();
    row->addWidget(exportGroup_, 1);

    // Otherwise.
    idleGroup_ = new QWidget(this);
    auto* idle = new QHBoxLayout(idleGroup_);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(10);
    status_ = new ElidedLabel(Qt::ElideRight, idleGroup_);
    status_->setFont(uiFont(12));
    status_->setAccessibleName(QString::fromUtf8(accessible::status));
    status_->hide();
    idle->addWidget(status_);
    reveal_ = new LinkButton(revealTitle, idleGroup_);
    connect(reveal_, &QAbstractButton::clicked, this, [this] { model_.revealLastExport(); });
    reveal_->hide();
    idle->addWidget(reveal_);
    // A flexible space of at least 4 (with the row's spacing on both sides).
    idle->addItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    exportAll_ = new QuenvaleButton(QString(), idleGroup_);
    // The argument tells the two export buttons apart: true here for all recordings, false below
    // for the current one.
    connect(exportAll_, &QAbstractButton::clicked, this, [this] { model_.export_(true); });
    exportAll_->hide();
    idle->addWidget(exportAll_);
    exportCurrent_ = new QuenvaleButton(exportCurrentTitle(0), idleGroup_);
    exportCurrent_->setProminent(true);
    exportCurrent_->setTrailingSymbol(Symbol::arrowUpRight, 10, FontWeight::bold, 7);
    connect(exportCurrent_, &QAbstractButton::clicked, this, [this] { model_.export_(false); });
    idle->addWidget(exportCurrent_);
    row->addWidget(idleGroup_, 1);
}

void WorkbenchFooter::sync(const PaneUpdate& update) {
    const WorkspaceModel& model = update.model;
    // The colour depends on nothing but the ink, so it is set again, and the background repainted,
    // when the ink differs from the last one used.
    if (colouredFor_ != update.ink) {
        colouredFor_ = update.ink;
        sync::foreground(status_, inkColor(update.ink, palette::secondaryText));
        // Qualified because the parameter named update hides the widget's own update() here.
        QWidget::update();
    }

    const std::size_t recordings = model.recordings().size();
    const auto& folder = model.outputFolder();
    sync::text(folder_, folder ? QString::fromStdString(abbreviatedPath(*folder)) : noFolder);
    sync::toolTip(folder_, folder ? QString::fromStdString(folder->string()) : noFolderHelp);
    // The folder cannot be changed while an export runs, nor chosen while the list is empty.
    sync::enabled(folder_, !model.exporting() && recordings > 0);
    // A new text changes the width the button wants without resizing the slot, so no resize event
    // would place it again.
    folderSlot_->place();

    const bool exporting = model.exporting();
    sync::visible(exportGroup_, exporting);
    sync::visible(idleGroup_, !exporting);
    if (exporting) {
        const auto& progress = model.exportProgress();
        // An export without progress yet counts as 0, and a fraction outside 0 to 1 is held at the
        // nearer end, so 1.2 fills the bar and goes no further.
        const double fraction = progress ? std::clamp(progress->fraction, 0.0, 1.0) : 0.0;
        const int value = int(std::lround(fraction * progressSteps));
        if (progress_->value() != value) progress_->setValue(value);
        // Once cancelling has begun, its text replaces the count, and the button below is disabled
        // so that it cannot be pressed twice. Otherwise 2 of 5 files reads "已写入 2 / 5 个文件".
        const QString text = model.cancelling()
                                 ? cancelling
                                 : QStringLiteral("已写入 ") + QString::number(progress ? progress->completed : 0) +
                                       QStringLiteral(" / ") + QString::number(progress ? progress->count : 0) +
                                       QStringLiteral(" 个文件");
        sync::text(progressText_, text);
        sync::enabled(cancel_, !model.cancelling());
        // The idle group is hidden now, so its contents are left as they were; the first sync
        // after the export brings them up to date.
        return;
    }

    const auto& status = model.status();
    sync::visible(status_, status.has_value());
    // Without a status the label keeps its old text, which does not show because the label is
    // hidden.
    if (status) sync::text(status_, QString::fromStdString(*status));
    sync::visible(reveal_, !model.lastExport().empty());
    // With a single recording this button would do the same as the one for the current recording,
    // so it appears from two on.
    sync::visible(exportAll_, recordings >= 2);
    if (recordings >= 2) sync::text(exportAll_, QStringLiteral("导出全部 ") + QString::number(recordings) + QStringLiteral(" 条"));
    sync::enabled(exportAll_, !model.loadingArtwork());
    // The count comes from the plan shared by all panes in this sync, so the title agrees with the
    // segments they show.
    const auto count = std::int64_t(update.selection.list().size());
    sync::text(exportCurrent_, exportCurrentTitle(count));
    // An empty plan leaves nothing to export and disables the button. Loading artwork holds back
    // both export buttons, whatever the count.
    sync::enabled(exportCurrent_, count > 0 && !model.loadingArtwork());
}

void WorkbenchFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar paints its own background, in the footer colour of the current ink.
    painter.fillRect(rect(), inkColor(inkOf(this), palette::footer));
}

}  // namespace quenvale
