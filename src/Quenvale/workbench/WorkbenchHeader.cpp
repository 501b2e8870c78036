/*
 * Builds the header's row of widgets once, in the constructor, and keeps it in step with the
 * workspace model. User actions go to the model through the connected signals, while sync() writes
 * the model's state back into the widgets, so the model holds the truth. Colours take a separate
 * path: sync() hands the current ink to recolour(), and the painted parts look the ink up again
 * when they draw.
 */
#include "Quenvale/workbench/WorkbenchHeader.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/MenuCommands.h"

namespace quenvale {

namespace {

// The thin line after the title: 1 × 15 in the title colour at 0.32.
class TitleSeparator : public QWidget {
public:
    explicit TitleSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(1, 15); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor colour = inkColor(inkOf(this), header::title);
        // The alpha lets the bar colour that the header paints under this child show through.
        colour.setAlphaF(0.32);
        painter.fillRect(rect(), colour);
    }
};

// Drops the folder and the last extension only: "/work/Interview.v2.json" gives "Interview.v2".
QString workspaceTitle(const std::filesystem::path& url) { return QString::fromStdString(url.stem().string()); }

}  // namespace

WorkbenchHeader::WorkbenchHeader(WorkspaceModel& model, QWidget* parent)
    : Pane(model, accessible::header, parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leadingInset, 0, trailingInset, 0);
    row->setSpacing(12);

    title_ = new QLabel(QStringLiteral("Quenvale"), this);
    QFont titleFont = uiFont(19, FontWeight::bold);
    // Negative spacing in pixels draws the letters closer together.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    title_->setFont(titleFont);
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_);

    separator_ = new TitleSeparator(this);
    row->addWidget(separator_);

    workflow_ = SegmentedSwitch::fitted({QStringLiteral("裁切导出"), QStringLiteral("原地改名")}, 12, 25, this);
    workflow_->setAccessibleName(QString::fromUtf8(accessible::workflowSwitch));
    row->addWidget(workflow_);
    // Segment 0 is cutting and 1 is renaming; sync() selects by the same numbers. Each connection
    // keeps its own copy of the flag, as i is gone by the time of a click.
    for (int i = 0; i < workflow_->count(); ++i) {
        connect(workflow_->segment(i), &QAbstractButton::clicked, this,
                [this, renaming = i == 1] { model_.chooseFileRenamer(renaming); });
    }

    workspaceName_ = new ElidedLabel(Qt::ElideMiddle, this);
    workspaceName_->setFont(uiFont(12));
    workspaceName_->setAccessibleName(QString::fromUtf8(accessible::workspaceName));
    // Stays hidden until sync() finds an open workspace.
    workspaceName_->hide();
    row->addWidget(workspaceName_);

    // Takes up spare width, so what follows sits at the right end.
    row->addStretch(1);

    progress_ = new ActivityIndicator(16, this);
    progress_->setAccessibleName(QString::fromUtf8(accessible::importProgress));
    progress_->hide();
    row->addWidget(progress_);

    auto* themeRow = new QHBoxLayout;
    themeRow->setSpacing(5);
    themeLabel_ = new QLabel(QStringLiteral("外观"), this);
    themeLabel_->setFont(uiFont(12));
    themeLabel_->setTextFormat(Qt::PlainText);
    themeRow->addWidget(themeLabel_);
    themePicker_ = new QComboBox(this);
    themePicker_->setAccessibleName(QString::fromUtf8(accessible::themePicker));
    themePicker_->setFont(uiFont(11));
    themePicker_->setFixedSize(65, 20);
    // Reached with Tab, not taken by a click: the window keys keep working after a choice.
    themePicker_->setFocusPolicy(Qt::TabFocus);
    openOnReturn(themePicker_);
    // Items are added in the order of allInks, so an item's index is also its theme's place in the
    // array. The handler below and sync() both rely on this.
    for (Ink ink : allInks) themePicker_->addItem(QString::fromUtf8(pickerLabel(ink)));
    // The activated signal comes from a user's choice, not from setCurrentIndex(), so sync()
    // cannot trigger this. Index 2, for example, sets Ink::wechat.
    connect(themePicker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(allInks.size())) model_.setAppearance(allInks[std::size_t(index)]);
    });
    themeRow->addWidget(themePicker_);
    row->addLayout(themeRow);

    importButton_ = new QuenvaleButton(QStringLiteral("导入录音"), this);
    importButton_->setLeadingSymbol(Symbol::plus, 11, FontWeight::semibold, 7);
    importButton_->setToolTip(withKey(QStringLiteral("导入录音"), shortcutOf(MenuCommand::importRecordings)));
    connect(importButton_, &QAbstractButton::clicked, this, [this] { model_.chooseRecordings(); });
    row->addWidget(importButton_);
}

void WorkbenchHeader::recolour(Ink ink) {
    // An empty colouredFor_ equals no ink, so the first call always colours; later calls act only
    // on a change of theme.
    if (colouredFor_ == ink) return;
    colouredFor_ = ink;
    sync::foreground(title_, inkColor(ink, header::title));
    sync::foreground(workspaceName_, inkColor(ink, header::detail));
    sync::foreground(themeLabel_, inkColor(ink, header::detail));
    sync::foreground(progress_, inkColor(ink, header::detail));
    // The picker is drawn dark on the live theme's dark bar, in the theme's own colours otherwise.
    if (ink == Ink::live) {
        themePicker_->setPalette(darkControlPalette());
    } else {
        // A default palette sets no roles of its own, so the picker inherits its colours again.
        // Without this the dark palette would stay after leaving the live theme.
        themePicker_->setPalette(QPalette());
    }
    // The bar's fill is drawn in paintEvent(), so it needs a repaint of its own.
    update();
}

void WorkbenchHeader::sync(const PaneUpdate& update) {
    const WorkspaceModel& model = update.model;
    recolour(update.ink);

    workflow_->select(model.showsFileRenamer() ? 1 : 0);
    sync::enabled(workflow_, !model.workspaceBusy());

    const auto& url = model.workspaceURL();
    // With no workspace open the label is hidden and its old text is left alone.
    sync::visible(workspaceName_, url.has_value());
    if (url) {
        sync::text(workspaceName_, workspaceTitle(*url));
        sync::toolTip(workspaceName_, QString::fromStdString(url->string()));
    }

    sync::visible(progress_, model.importing());

    const auto position = std::find(allInks.begin(), allInks.end(), model.appearance()) - allInks.begin();
    if (themePicker_->currentIndex() != int(position)) {
        // Blocks the index-change signals for this update from the model, until the end of the
        // scope.
        const QSignalBlocker block(themePicker_);
        themePicker_->setCurrentIndex(int(position));
    }

    sync::enabled(importButton_, !model.importing());
}

void WorkbenchHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), header::bar));
}

}  // namespace quenvale
