/*
 * Shows the recordings, the batch cover and the total duration, and passes the user's choices to
 * the workspace model. A click or a key ends in choose(), which asks the model to select; the
 * highlight follows when sync() brings the model's state back. sync() copies the recordings into
 * RecordingListModel, whose roles the delegate reads while painting, and then mirrors the selected
 * row into the view and its key handling. Row height and colours depend on the ink, so a change of
 * ink lays the rows out again.
 */
#include "Quenvale/workbench/RecordingList.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/KeyboardList.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/SymbolButton.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "QuenvaleCore/recording/RecordingClock.h"

namespace quenvale {

namespace {

QString fileNameOf(const std::filesystem::path& url) { return QString::fromStdString(url.filename().string()); }

QImage imageOf(const RGBAImage& picture) {
    // A picture without area or with fewer bytes than four a pixel gives a null image, since
    // QImage would read past the buffer. The product is formed in size_t so that large sides do
    // not overflow a narrower type.
    if (picture.width == 0 || picture.height == 0 ||
        picture.bytes.size() < std::size_t(picture.width) * picture.height * 4)
        return {};
    const QImage view(picture.bytes.data(), int(picture.width), int(picture.height), int(picture.width * 4),
                      QImage::Format_RGBA8888);
    // The view only borrows the bytes; the copy owns its pixels and may outlive the picture.
    return view.copy();
}

}  // namespace

std::string recordingDuration(std::uint64_t frameCount, std::uint32_t sampleRate) {
    return clockTime(frameCount, sampleRate, false);
}

std::uint64_t totalSeconds(const std::vector<Recording>& recordings) {
    // Fractions are summed and cut off once at the end: two recordings of 1.5 seconds make 3,
    // where cutting each first would make 2.
    double sum = 0;
    for (const Recording& r : recordings) sum += double(r.wave.frameCount) / double(r.wave.format.sampleRate);
    // 2^64: a double at or above it (or not a number) has no unsigned 64-bit value.
    constexpr double limit = 18446744073709551616.0;
    // Written as a negation so that a sum that is not a number, for which every comparison is
    // false, is caught too. The cast below would be undefined for such values.
    if (!(sum < limit)) return UINT64_MAX;
    return sum > 0 ? static_cast<std::uint64_t>(sum) : 0;
}

std::string totalDuration(const std::vector<Recording>& recordings) {
    // Whole seconds at a rate of one frame a second format exactly as a row's duration.
    return clockTime(totalSeconds(recordings), 1, false);
}

// Used by the delegate's size hint. The view measures one row for all, so RecordingList::sync()
// has to lay out again when the ink changes.
int recordingRowHeight(Ink ink) { return ink == Ink::live ? 50 : 54; }

QColor recordingSelectionFill(Ink ink) {
    // One theme has its own neutral grey, about 214 of 255 in each channel, in place of the
    // palette's selection colour.
    if (ink == Ink::wechat) return QColor::fromRgbF(0.84f, 0.84f, 0.84f);
    return inkColor(ink, palette::selection);
}

// ----- Rows

void RecordingListModel::sync(const std::vector<Recording>& recordings,
                              const std::optional<std::filesystem::path>& selectedID) {
    // The new rows are built completely before anything is compared, so that views can be told
    // exactly what changed: a reset for another set or order of files, or else just the rows that
    // differ.
    std::vector<Row> next;
    next.reserve(recordings.size());
    std::optional<int> selected;
    for (const Recording& r : recordings) {
        // Only the first recording with the selected path is marked, even if the path occurs
        // twice. If none matches, no row is selected.
        if (!selected && selectedID && r.wave.url == *selectedID) selected = int(next.size());
        next.push_back(Row{r.wave.url, r.wave.format.channels, r.wave.frameCount, r.wave.format.sampleRate,
                           r.mode == RecordingMode::renameOnly});
    }
    // Paths are compared position by position, so a reordered list counts as different files.
    const bool sameFiles = next.size() == rows_.size() &&
                           std::equal(next.begin(), next.end(), rows_.begin(),
                                      [](const Row& a, const Row& b) { return a.url == b.url; });
    if (!sameFiles) {
        beginResetModel();
        rows_ = std::move(next);
        // Set within the reset together with the rows, so that no view sees the old selected
        // number against the new list.
        selected_ = selected;
        endResetModel();
        return;
    }
    std::vector<int> changed;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (!(next[i] == rows_[i])) changed.push_back(int(i));
    }
    if (selected_ != selected) {
        // Both the row losing the selection and the one gaining it must be painted again. The old
        // number is still valid here because the list has kept its length.
        if (selected_) changed.push_back(*selected_);
        if (selected) changed.push_back(*selected);
    }
    // Stored before the signals go out, since views read data() back while handling them.
    rows_ = std::move(next);
    selected_ = selected;
    std::sort(changed.begin(), changed.end());
    // A row can be listed twice, once for changed facts and once for the selection. unique()
    // removes only neighbouring duplicates, hence the sort, which the grouping below needs as
    // well.
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // One notification per run of neighbouring rows.
    for (std::size_t i = 0; i < changed.size();) {
        // Changed rows 1, 2 and 5 give two notifications, 1 to 2 and 5 to 5.
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        Q_EMIT dataChanged(index(changed[i]), index(changed[j]));
        i = j + 1;
    }
}

// A flat list: only the invisible root has rows.
int RecordingListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

Qt::ItemFlags RecordingListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const {
    // An index kept from before a reset may lie beyond the present rows; it gets an empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return fileNameOf(row.url);
        case Qt::ToolTipRole: return QString::fromStdString(row.url.string());
        // An empty selected_ compares unequal to every row number.
        case selectedRole: return selected_ == index.row();
        case channelsRole: return QString::number(row.channels) + QStringLiteral(" 声道");
        case durationRole: return QString::fromStdString(recordingDuration(row.frameCount, row.sampleRate));
        case renameOnlyRole: return row.renameOnly;
        case urlRole: return QString::fromStdString(row.url.string());
        default: return {};
    }
}

// ----- Row painting

RecordingRowDelegate::Layout RecordingRowDelegate::layout(const QRectF& row, const QString& name, bool renameOnly,
                                                          bool selected) {
    // The weight is chosen before measuring, since a semibold name is wider and may have to be cut
    // sooner. paint() must use these same fonts, or the text would not fit its rectangles.
    const QFont nameFont = uiFont(13, selected ? FontWeight::semibold : FontWeight::medium);
    const QFont tagFont = uiFont(10);
    const QFont factsFont = uiFont(11);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF factsMetrics(factsFont);
    const QRectF inner = row.adjusted(sideInset, 0, -sideInset, 0);
    const double nameHeight = nameMetrics.height();
    const double factsHeight = factsMetrics.height();
    // The two text lines and the gap between them are centred as one block in the row.
    const double top = row.top() + (row.height() - (nameHeight + lineSpacing + factsHeight)) / 2;

    Layout out;
    // The name, then at least 1 of space, then the tag, 4 apart: the tag never gives up room.
    const double tagWidth = renameOnly ? std::ceil(QFontMetricsF(tagFont).horizontalAdvance(renameOnlyTag)) : 0;
    // With an inner width of 200, a tag 40 wide and a nameSpacing of 4, the name may take 200 - 4
    // - 1 - 44 = 151; without a tag, 195.
    const double nameRoom = inner.width() - nameSpacing - 1 - (renameOnly ? nameSpacing + tagWidth : 0);
    // In a very narrow row the room can turn negative, so it is held at 0. Cutting in the middle
    // keeps the start of the name and its extension.
    out.shownName = nameMetrics.elidedText(name, Qt::ElideMiddle, std::max(0.0, nameRoom));
    // The rectangle ends with the shown text, not with the room available to it.
    out.name = QRectF(inner.left(), top, std::min(std::max(0.0, nameRoom), nameMetrics.horizontalAdvance(out.shownName)),
                      nameHeight);
    if (renameOnly) out.tag = QRectF(inner.right() - tagWidth, top, tagWidth, nameHeight);
    const double factsTop = top + nameHeight + lineSpacing;
    // The facts share the second line half and half: channels from the left edge, duration against
    // the right.
    out.channels = QRectF(inner.left(), factsTop, inner.width() / 2, factsHeight);
    out.duration = QRectF(inner.left() + inner.width() / 2, factsTop, inner.width() / 2, factsHeight);
    return out;
}

QSize RecordingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Only the height matters to the layout; the width is passed through from the option.
    return {option.rect.width(), recordingRowHeight(inkOf(option.widget))};
}

void RecordingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Ink ink = inkOf(option.widget);
    // The selection comes from the model's own role, not from the option's state, because the
    // view's selection is only a mirror of it.
    const bool selected = index.data(RecordingListModel::selectedRole).toBool();
    const bool renameOnly = index.data(RecordingListModel::renameOnlyRole).toBool();
    const QRectF row(option.rect);
    const Layout l = layout(row, index.data(Qt::DisplayRole).toString(), renameOnly, selected);

    painter->save();
    if (selected) painter->fillRect(row, recordingSelectionFill(ink));

    painter->setFont(uiFont(13, selected ? FontWeight::semibold : FontWeight::medium));
    painter->setPen(inkColor(ink, palette::text));
    // One pixel more than the measured width leaves room for rounding at the last letter.
    painter->drawText(l.name.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.shownName);
    const QColor secondary = inkColor(ink, palette::secondaryText);
    painter->setPen(secondary);
    if (renameOnly) {
        painter->setFont(uiFont(10));
        painter->drawText(l.tag.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, renameOnlyTag);
    }
    painter->setFont(uiFont(11));
    painter->drawText(l.channels, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(RecordingListModel::channelsRole).toString());
    painter->drawText(l.duration, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(RecordingListModel::durationRole).toString());

    // Over the content: the selection bar on the leading edge, the rule along the bottom.
    if (selected) painter->fillRect(QRectF(row.left(), row.top(), 3, row.height()), inkColor(ink, palette::selectionBar));
    // Affects only the rule drawn next; restore() brings back full opacity, pen and font for the
    // following row.
    painter->setOpacity(0.65);
    painter->fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), inkColor(ink, palette::rule));
    painter->restore();
}

// ----- The cover thumbnail

// The cover's thumbnail fitted into 32 × 32 keeping its aspect, scaled once for the screen's pixel
// ratio so that it stays sharp.
class RecordingList::CoverThumbnail : public QWidget {
public:
    explicit CoverThumbnail(QWidget* parent) : QWidget(parent) {
        setFixedSize(side, side);
        setFocusPolicy(Qt::NoFocus);
    }

    void setPicture(const std::optional<WaveArtwork>& artwork) {
        // Copies of a cover share its thumbnail: the same one is the same picture.
        const bool same = artwork.has_value() == artwork_.has_value() &&
                          (!artwork || &artwork->thumbnail() == &artwork_->thumbnail());
        if (same) return;
        // Holding the copy also keeps the thumbnail alive, so its address cannot be reused by
        // another picture and the comparison above stays reliable.
        artwork_ = artwork;
        // Drops the scaled image; the next paint makes one from the new picture.
        scaled_ = QImage();
        update();
    }
    // The picture as drawn, and where.
    QRectF pictureRect() const {
        if (!artwork_) return {};
        const RGBAImage& picture = artwork_->thumbnail();
        if (picture.width == 0 || picture.height == 0) return {};
        // The smaller ratio makes both sides fit: 64 × 32 gives 0.5, drawn 32 × 16 and 8 from the
        // top. Pictures smaller than the square are enlarged, 16 × 16 by a factor of 2.
        const double scale = std::min(double(side) / picture.width, double(side) / picture.height);
        const QSizeF fitted(picture.width * scale, picture.height * scale);
        return QRectF(QPointF((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted);
    }

    static constexpr int side = 32;

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF target = pictureRect();
        if (target.isEmpty()) return;
        const qreal ratio = devicePixelRatioF();
        // Device pixels: 32 × 16 at a ratio of 2 becomes 64 × 32. A very thin picture keeps at
        // least one pixel a side, as scaling to zero would give a null image.
        const QSize pixels = (target.size() * ratio).toSize().expandedTo(QSize(1, 1));
        // Scaled again only when the picture was replaced or the window moved to a screen that
        // needs another size.
        if (scaled_.isNull() || scaled_.size() != pixels) {
            // The target size already carries the picture's aspect; keeping it again could lose a
            // pixel to rounding and never match `pixels`.
            scaled_ = imageOf(artwork_->thumbnail()).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Makes drawImage() treat the pixels as device pixels, so the image covers the target
            // at its logical size.
            scaled_.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.drawImage(target.topLeft(), scaled_);
    }

private:
    std::optional<WaveArtwork> artwork_;  // a copy: the model may replace its cover before the next sync
    QImage scaled_;
};

// ----- The pane

RecordingList::RecordingList(WorkspaceModel& model, QWidget* parent)
    : Pane(model, accessible::recordingList, parent) {
    // The column is filled from top to bottom: header, rows, cover, total. Parts that depend on
    // the model's state start out hidden and are shown by sync().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setAccessibleName(QString::fromUtf8(accessible::recordingCount));
    column->addWidget(new PanelHeader(QStringLiteral("录音素材"), count_, this));
    column->addWidget(new Rule(false, this));

    view_ = new KeyboardList(this);
    view_->setAccessibleName(QString::fromUtf8(accessible::recordingRows));
    view_->setFrameShape(QFrame::NoFrame);
    // The view measures a single row and uses its height for all, which holds because the height
    // depends on the ink alone.
    view_->setUniformItemSizes(true);
    // The view must not select by itself: the model decides, and sync() sets the view's selection
    // from code.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setMouseTracking(false);
    // The pane's own fill shows through.
    view_->setAutoFillBackground(false);
    // The viewport is a widget of its own, so both have to leave out their fill for paintEvent()
    // of the pane to show.
    view_->viewport()->setAutoFillBackground(false);
    rows_ = new RecordingListModel(view_);
    view_->setModel(rows_);
    view_->setItemDelegate(new RecordingRowDelegate(view_));
    // The only stretching item in the column, so the list takes all the height the other parts
    // leave.
    column->addWidget(view_, 1);
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) choose(index.row());
    });
    // Keys use the same path as clicks, so both get the range check and the focus change in
    // choose().
    view_->setChoose([this](int row) { choose(row); });
    connect(view_, &QWidget::customContextMenuRequested, this, &RecordingList::showRowMenu);

    column->addWidget(new Rule(false, this));

    // The cover block.
    cover_ = new QWidget(this);
    cover_->setAccessibleName(QString::fromUtf8(accessible::coverBlock));
    cover_->setToolTip(coverHelp);
    auto* coverColumn = new QVBoxLayout(cover_);
    coverColumn->setContentsMargins(12, 9, 12, 9);
    coverColumn->setSpacing(7);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(8);
    coverTitle_ = new QLabel(QStringLiteral("批次封面"), cover_);
    coverTitle_->setTextFormat(Qt::PlainText);
    coverTitle_->setFont(uiFont(12, FontWeight::semibold));
    heading->addWidget(coverTitle_);
    heading->addStretch(1);
    coverProgress_ = new ActivityIndicator(12, cover_);
    coverProgress_->setAccessibleName(QString::fromUtf8(accessible::coverProgress));
    coverProgress_->hide();
    heading->addWidget(coverProgress_);
    coverButton_ = new QuenvaleButton(addCover, cover_);
    connect(coverButton_, &QAbstractButton::clicked, this, [this] { model_.chooseArtwork(); });
    heading->addWidget(coverButton_);
    coverColumn->addLayout(heading);

    coverLine_ = new QWidget(cover_);
    auto* line = new QHBoxLayout(coverLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    thumbnail_ = new CoverThumbnail(coverLine_);
    line->addWidget(thumbnail_, 0, Qt::AlignVCenter);
    // Up to two lines, then cut in the middle; the stretch on adding it gives the name all the
    // width between thumbnail and button.
    coverName_ = new WrappedElidedLabel(2, Qt::ElideMiddle, coverLine_);
    coverName_->setFont(uiFont(11));
    line->addWidget(coverName_, 1, Qt::AlignVCenter);
    coverRemove_ = new SymbolButton(Symbol::xmark, 11, FontWeight::regular, 3, coverLine_);
    coverRemove_->setAccessibleName(removeCover);
    coverRemove_->setToolTip(removeCover);
    connect(coverRemove_, &QAbstractButton::clicked, this, [this] { model_.removeArtwork(); });
    line->addWidget(coverRemove_, 0, Qt::AlignVCenter);
    coverLine_->hide();
    coverColumn->addWidget(coverLine_);
    column->addWidget(cover_);

    // The total duration, while there are recordings.
    totalsRule_ = new Rule(false, this);
    column->addWidget(totalsRule_);
    totals_ = new QWidget(this);
    totals_->setFixedHeight(29);
    auto* totalsRow = new QHBoxLayout(totals_);
    totalsRow->setContentsMargins(13, 0, 13, 0);
    totalsRow->setSpacing(8);
    totalsTitle_ = new QLabel(QStringLiteral("总时长"), totals_);
    total_ = new QLabel(totals_);
    total_->setAccessibleName(QString::fromUtf8(accessible::totalDuration));
    for (QLabel* label : {totalsTitle_, total_}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(uiFont(11));
    }
    totalsRow->addWidget(totalsTitle_);
    totalsRow->addStretch(1);
    totalsRow->addWidget(total_);
    column->addWidget(totals_);
    totalsRule_->hide();
    totals_->hide();
}

QListView* RecordingList::view() const { return view_; }

void RecordingList::choose(int row) {
    // Clicks and keys hand over a plain number, which is checked against the present rows.
    if (row < 0 || row >= int(rows_->rows().size())) return;
    // Before the naming fields show the other recording: a field being edited would otherwise keep
    // the keyboard and take what is typed next as that recording's name.
    view_->takeKeyboardFromOthers();
    model_.select(rows_->rows()[std::size_t(row)].url);
}

void RecordingList::showRowMenu(const QPoint& at) {
    // indexAt() and the event both use viewport coordinates. A click below the last row gives an
    // invalid index and opens no menu.
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid() || index.row() >= int(rows_->rows().size())) return;
    // Copied, since the list may change while the menu is open: the action then still removes the
    // recording that was clicked, not whatever has moved into its row.
    const std::filesystem::path url = rows_->rows()[std::size_t(index.row())].url;
    auto* menu = new QMenu(view_);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(menuTitle(removeTitle, QLatin1Char('R')));
    connect(remove, &QAction::triggered, this, [this, url] { model_.remove(url); });
    menu->popup(view_->viewport()->mapToGlobal(at));
}

void RecordingList::sync(const PaneUpdate& update) {
    const WorkspaceModel& model = update.model;
    const Ink ink = update.ink;
    using P = WorkspaceModel::Property;
    const bool recordingsChanged = update.changes.contains(P::recordings) || update.changes.contains(P::selectedID);

    // A change of ink alone also passes through here; the rows are then compared and, if equal,
    // send no notifications.
    if (recordingsChanged || laidOutFor_ != ink) {
        sync::text(count_, QString::number(model.recordings().size()) + QStringLiteral(" 条"));
        // Has to come before the selection below, which takes both its row number and its index
        // from the updated rows.
        rows_->sync(model.recordings(), model.selectedID());
        // Selected for assistive technology too, which reads the selection of the view.
        if (QItemSelectionModel* selection = view_->selectionModel()) {
            const std::optional<int> row = rows_->selectedRow();
            const QModelIndex current = row ? rows_->index(*row) : QModelIndex();
            const QModelIndexList shown = selection->selectedIndexes();
            // The view's selection is touched only when it is not exactly the one wanted row, or
            // not empty when nothing is selected.
            if (shown.size() != (current.isValid() ? 1 : 0) || (current.isValid() && shown.front() != current)) {
                // Blocked signals keep listeners from taking this for a choice by the user. The
                // view does not hear of the change either, so its viewport is updated by hand.
                const QSignalBlocker block(selection);
                selection->clearSelection();
                if (current.isValid()) selection->select(current, QItemSelectionModel::Select);
                view_->viewport()->update();
            }
        }
        // The keys move on from the selected recording.
        view_->setChosenRow(rows_->selectedRow());
        const bool any = !model.recordings().empty();
        sync::visible(totalsRule_, any);
        sync::visible(totals_, any);
        // With no recordings the label keeps its old text, hidden together with its row.
        if (any) sync::text(total_, QString::fromStdString(totalDuration(model.recordings())));
    }
    if (laidOutFor_ != ink) {
        // Recorded only now, after the test above has used the old value.
        laidOutFor_ = ink;
        // Rows are as high as the theme says: the uniform size is measured again.
        view_->doItemsLayout();
        const QColor secondary = inkColor(ink, palette::secondaryText);
        sync::foreground(totalsTitle_, secondary);
        sync::foreground(total_, secondary);
        // Repaints the pane's own background, whose colour comes from the ink.
        QWidget::update();
    }
    // Called on each sync without looking at the changes, because export and loading state affect
    // the cover block as well.
    syncCover(update);
}

void RecordingList::syncCover(const PaneUpdate& update) {
    const WorkspaceModel& model = update.model;
    const auto& artwork = model.batchArtwork();
    // The buttons only: the heading and the cover's name keep their colours.
    sync::enabled(coverButton_, !model.exporting());
    // Neither replacing nor removing the cover is possible while an export runs.
    sync::enabled(coverRemove_, !model.exporting());
    sync::visible(coverProgress_, model.loadingArtwork());
    sync::text(coverButton_, artwork ? changeCover : addCover);
    // The line with thumbnail, name and remove button exists only with a cover; without one the
    // first button offers to add it.
    sync::visible(coverLine_, artwork.has_value());
    // Passed on even when empty, which makes the thumbnail let go of a removed cover.
    thumbnail_->setPicture(artwork);
    coverName_->setText(QString::fromStdString(model.artworkName().value_or(std::string())));
}

void RecordingList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole pane, including the area behind the list, whose view and viewport paint no
    // background.
    painter.fillRect(rect(), inkColor(inkOf(this), palette::panel));
}

}  // namespace quenvale
