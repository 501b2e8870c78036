#include "Quenvale/cut/SegmentTable.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QHelpEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "Quenvale/cut/SegmentColumns.h"
#include "Quenvale/cut/TableHeading.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardList.h"
#include "Quenvale/look/Symbols.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Both bounds of a list rise strictly, so the position of an id is found by bisection.
std::optional<int> positionOf(const std::vector<Segment>& segments, std::uint64_t id) {
    const auto it = std::partition_point(segments.begin(), segments.end(), [&](const Segment& s) { return s.frames.lower < id; });
    if (it == segments.end() || it->frames.lower != id) return std::nullopt;
    return int(it - segments.begin());
}

bool sameIds(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Segment& x, const Segment& y) { return x.frames.lower == y.frames.lower; });
}

}  // namespace

// ----- The rows

class SegmentTable::RowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !segments_ ? 0 : int(segments_->size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Segment& segment = (*segments_)[std::size_t(index.row())];
        switch (role) {
            case Qt::AccessibleTextRole: return fromStd(selectRowLabel(segment.index));
            case Qt::AccessibleDescriptionRole: return fromStd(playRowLabel(segment.index));
            case Qt::DisplayRole: return fromStd(texts(index.row()).name);
            case Qt::ToolTipRole: return fromStd(texts(index.row()).toolTip);
            default: return {};
        }
    }

    // The row's texts, made when first asked for.
    const SegmentRowTexts& texts(int row) const {
        return cache_.row(std::size_t(row), *segments_, *source_, *timeline_);
    }
    const Segment& segment(int row) const { return (*segments_)[std::size_t(row)]; }
    const std::vector<Segment>* segments() const { return segments_.get(); }
    bool isCurrent(int row) const { return current_ && segment(row).frames.lower == *current_; }
    std::size_t made() const { return cache_.made(); }
    int resets() const { return resets_; }

    // Takes what the sync handed over: the list is rebuilt only for other segment ids (or another
    // recording); other changes redraw the rows in place and keep the scroll position.
    void show(WorkspaceModel::SegmentList segments, std::shared_ptr<const AuditionPlan> timeline, SegmentRowSource source) {
        // A list or map is never changed where it is, so the same one shows the same rows.
        const bool sameList = segments_ == segments;
        const bool otherRecording = !source_ || source_->url != source.url;
        const bool otherIds = !sameList && (!segments_ || !sameIds(*segments_, *segments));
        if (otherRecording || otherIds) {
            beginResetModel();
            segments_ = std::move(segments);
            timeline_ = std::move(timeline);
            source_ = std::move(source);
            cache_.reset(segments_->size());
            endResetModel();
            ++resets_;
            return;
        }
        const bool sameRows = sameList && timeline_ == timeline && *source_ == source;
        segments_ = std::move(segments);
        timeline_ = std::move(timeline);
        if (sameRows) return;
        source_ = std::move(source);
        cache_.reset(segments_->size());
        if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    // The current row, by the id of the current segment; redraws the rows that change.
    void setCurrent(std::optional<std::uint64_t> id) {
        if (current_ == id) return;
        const std::optional<std::uint64_t> old = current_;
        current_ = id;
        for (const std::optional<std::uint64_t>& changed : {old, id}) {
            if (!changed || !segments_) continue;
            if (const std::optional<int> row = positionOf(*segments_, *changed)) Q_EMIT dataChanged(index(*row), index(*row));
        }
    }

    std::optional<int> currentRow() const {
        if (!current_ || !segments_) return std::nullopt;
        return positionOf(*segments_, *current_);
    }

private:
    WorkspaceModel::SegmentList segments_;
    std::shared_ptr<const AuditionPlan> timeline_;
    std::optional<SegmentRowSource> source_;
    std::optional<std::uint64_t> current_;
    mutable SegmentRowCache cache_;
    int resets_ = 0;
};

// Paints one row: its fill (the selection colour for the current row), the five columns at 12, the
// play glyph, the current row's bar over its leading edge and the faint rule along its bottom.
class SegmentTable::RowDelegate : public QAbstractItemDelegate {
public:
    RowDelegate(const RowModel& rows, QWidget* view) : QAbstractItemDelegate(view), rows_(rows), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Ink ink = inkOf(view_);
        const QRect row = option.rect;
        const bool current = rows_.isCurrent(index.row());
        painter->save();
        painter->fillRect(row, inkColor(ink, current ? palette::selection : palette::background));

        const SegmentRowLayout layout{double(row.width()), double(row.height())};
        painter->setFont(rowFont());
        painter->setPen(inkColor(ink, palette::text));
        const SegmentRowTexts& texts = rows_.texts(index.row());
        const QRectF columns(row.left() + layout.selectLeft(), row.top(), layout.selectRight() - layout.selectLeft(), row.height());
        paintSegmentColumns(*painter, columns,
                            {fromStd(texts.number), fromStd(texts.start), fromStd(texts.end), fromStd(texts.duration), fromStd(texts.name)},
                            numberWidth_);
        const QRectF play(row.left() + layout.playLeft(), row.top() + layout.playTop(), SegmentRowLayout::playWidth,
                          SegmentRowLayout::playHeight);
        paintSymbol(*painter, Symbol::play, play, 9, false, inkColor(ink, palette::secondaryText));

        if (current) painter->fillRect(QRectF(row.left(), row.top(), 3, row.height()), inkColor(ink, palette::selectionBar));
        QColor rule = inkColor(ink, palette::rule);
        rule.setAlphaF(0.6f);
        painter->fillRect(QRectF(row.left(), row.bottom(), row.width(), 1), rule);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), int(tableRowHeight(inkOf(view_))));
    }

    double numberWidth() const { return numberWidth_; }
    void setNumberWidth(double width) { numberWidth_ = width; }

    static QFont rowFont() { return uiFont(12); }

private:
    const RowModel& rows_;
    QWidget* view_;
    double numberWidth_ = SegmentColumns::numberWidth;
};

// The list itself: one column as wide as the view, without headers, grid or frame, its rows all of
// one height. A table rather than a list view, because its rows are laid out by their count alone:
// a list view lays out every row again for each row inserted, removed or changed, which for 100,000
// rows costs a good part of a frame on every edit. A press is tested against the row's two
// buttons; a double click is two clicks. Nothing of Qt's own selection handling runs; the arrow
// keys choose the segment they move to.
class SegmentTable::RowView : public KeyboardTable {
public:
    RowView(SegmentTable& table, const RowModel& rows, QWidget* parent) : KeyboardTable(parent), table_(table), rows_(rows) {
        setChoose([this](int row) { table_.select(row); });
        setFrameShape(QFrame::NoFrame);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setAutoScroll(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setMouseTracking(false);
        horizontalHeader()->hide();
        horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(1);
        viewport()->setBackgroundRole(QPalette::Window);
        viewport()->setAutoFillBackground(true);
    }

    SegmentRowLayout layoutOf(const QRect& row) const { return {double(row.width()), double(row.height())}; }

    // The list takes the height the pane leaves it, down to none: at the window's minimum size a
    // recording of many channels leaves it little, and a taller list would push the bars above it
    // over the waveform.
    QSize minimumSizeHint() const override { return {QTableView::minimumSizeHint().width(), 0}; }

    // The rows' height, which follows the theme. Every row takes it at once: the header's signal for
    // each resized row is not wanted for rows that all change alike.
    void setRowHeight(int height) {
        if (verticalHeader()->defaultSectionSize() == height) return;
        {
            const QSignalBlocker quiet(verticalHeader());
            verticalHeader()->setDefaultSectionSize(height);
        }
        updateGeometries();
        viewport()->update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { press(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        QString tip;
        QRect zone;
        if (index.isValid()) {
            const QRect row = visualRect(index);
            const SegmentRowLayout layout = layoutOf(row);
            const QPointF at = help->pos() - row.topLeft();
            switch (layout.zone(at.x(), at.y())) {
                case RowZone::select:
                    tip = fromStd(rows_.texts(index.row()).toolTip);
                    zone = QRect(row.left() + int(layout.selectLeft()), row.top(), int(layout.selectRight() - layout.selectLeft()),
                                 row.height());
                    break;
                case RowZone::play:
                    tip = fromStd(playRowLabel(rows_.segment(index.row()).index));
                    zone = QRect(row.left() + int(layout.playLeft()), row.top() + int(layout.playTop()),
                                 int(SegmentRowLayout::playWidth), int(SegmentRowLayout::playHeight));
                    break;
                case RowZone::none: break;
            }
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(), zone);
        }
        return true;
    }

private:
    void press(QMouseEvent* event) {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) return;
        const QRect row = visualRect(index);
        const QPointF at = event->position() - row.topLeft();
        switch (layoutOf(row).zone(at.x(), at.y())) {
            case RowZone::select: table_.select(index.row()); break;
            case RowZone::play: table_.audition(index.row()); break;
            case RowZone::none: break;
        }
    }

    SegmentTable& table_;
    const RowModel& rows_;
};

// ----- The table

SegmentTable::SegmentTable(WorkspaceModel& model, QWidget* parent) : CutPaneView(model, accessible::segmentTable, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading_ = new TableHeading(this);
    column->addWidget(heading_);

    list_ = new RowModel(this);
    view_ = new RowView(*this, *list_, this);
    view_->setAccessibleName(QString::fromUtf8(accessible::segmentRows));
    delegate_ = new RowDelegate(*list_, view_);
    view_->setItemDelegate(delegate_);
    view_->setModel(list_);
    column->addWidget(view_, 1);
}

SegmentTable::~SegmentTable() = default;

QAbstractItemView* SegmentTable::rows() const { return view_; }

std::size_t SegmentTable::rowsMade() const { return list_->made(); }

int SegmentTable::resets() const { return list_->resets(); }

QRect SegmentTable::rowRect(int position) const { return view_->visualRect(list_->index(position)); }

const SegmentRowTexts& SegmentTable::rowTexts(int position) const { return list_->texts(position); }

void SegmentTable::sync(const CutPaneUpdate& update) {
    const Recording& recording = update.recording;
    const bool otherRecording = !wave_ || wave_->url != recording.wave.url;
    if (!wave_ || !sameOpenedFile(*wave_, recording.wave)) wave_ = recording.wave;

    if (ink_ != update.ink) {
        ink_ = update.ink;
        sync::background(view_->viewport(), inkColor(update.ink, palette::background));
        view_->setRowHeight(int(tableRowHeight(update.ink)));
    }

    list_->show(update.sharedSegments, update.sharedTimeline, SegmentRowSource(recording));
    showNumberWidth(update.segments.size());
    const std::optional<std::uint64_t> active = update.active ? std::optional<std::uint64_t>(update.active->id()) : std::nullopt;
    list_->setCurrent(active);

    // Assistive technology reads the current row as the selected one.
    const std::optional<int> current = list_->currentRow();
    const QModelIndex currentIndex = current ? list_->index(*current) : QModelIndex();
    if (view_->selectionModel()->selectedIndexes() != QModelIndexList{currentIndex}) {
        if (currentIndex.isValid()) view_->selectionModel()->select(currentIndex, QItemSelectionModel::ClearAndSelect);
        else view_->selectionModel()->clearSelection();
    }
    view_->setChosenRow(current);

    // Another recording's list starts at its top; otherwise only a new current segment scrolls, and
    // only as far as its row needs.
    if (otherRecording) {
        view_->scrollToTop();
    } else if (synced_ && active && active != shownActive_ && currentIndex.isValid()) {
        view_->scrollTo(currentIndex, QAbstractItemView::EnsureVisible);
    }
    shownActive_ = active;
    synced_ = true;
}

void SegmentTable::showNumberWidth(std::size_t count) {
    // The numbers of a list are all as long as its last one.
    const auto last = std::int64_t(count);
    const double width = count == 0 ? SegmentColumns::numberWidth
                                    : segmentNumberWidth(fromStd(UCSNaming::number(last - 1, last)), RowDelegate::rowFont());
    if (delegate_->numberWidth() == width) return;
    delegate_->setNumberWidth(width);
    heading_->columns()->setNumberWidth(width);
    view_->viewport()->update();
}

void SegmentTable::select(int position) {
    const std::vector<Segment>* segments = list_->segments();
    if (!segments || position < 0 || std::size_t(position) >= segments->size()) return;
    const Segment segment = (*segments)[std::size_t(position)];
    // Whatever field is being edited ends its editing before the segment changes.
    view_->takeKeyboardFromOthers();
    model_.setSegmentIndex(segment.index);
    model_.player().stop(segment.frames.lower);
}

void SegmentTable::audition(int position) {
    const std::vector<Segment>* segments = list_->segments();
    if (!wave_ || !segments || position < 0 || std::size_t(position) >= segments->size()) return;
    const Segment segment = (*segments)[std::size_t(position)];
    model_.setSegmentIndex(segment.index);
    model_.player().play(*wave_, {segment}, segment.frames.lower, segment.frames.upper, model_.monitor());
}

}  // namespace quenvale
