/*
 * Lists the recordings that pass the filter, with current and proposed names, and keeps the
 * table's selection and the workspace model's rename selection in step. A snapshot comes in
 * through sync(), which updates the rows, then the selection on them, then the name comparison;
 * syncing_ stops those changes from being written back as if the user had made them. User gestures
 * go the other way, through tableSelectionChanged(), filterEdited() and the two buttons. The row
 * model turns each new list into row insertions, removals or content changes where it can, and the
 * table remembers what kind of selection command a gesture gave, which decides the fate of chosen
 * files the filter hides.
 */
#include "Quenvale/naming/RenameFileList.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/FocusBorder.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/look/WrappingText.h"
#include "Quenvale/naming/FileRenameRules.h"
#include "Quenvale/naming/RenameNames.h"

namespace quenvale {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* plainLabel(const QString& text, double size, FontWeight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // By default a QLabel guesses the format and could read text with angle brackets as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(size, weight));
    return label;
}

// Whether `part`, in order, is what remains of `whole` after some of its rows are taken out.
bool isSubsequence(const std::vector<RenameTableModel::Row>& part, const std::vector<RenameTableModel::Row>& whole) {
    // Matches greedily by id alone. For part [b, d] in whole [a, b, c, d], `at` moves to 1 at b
    // and to 2 at d, so the answer is true; for [d, b] it stops at 1. An empty part is always
    // contained.
    std::size_t at = 0;
    for (const RenameTableModel::Row& row : whole) {
        if (at < part.size() && part[at].id == row.id) ++at;
    }
    return at == part.size();
}

}  // namespace

// ----- Rows

void RenameTableModel::sync(std::vector<Row> next, Ink ink) {
    // Compared before ink_ is overwritten; the result is used at the end, after the rows are
    // settled.
    const bool recolour = ink != ink_;
    ink_ = ink;
    // Equal length is enough, whatever the ids: a reordered list is also handled as changed
    // contents. Selected places then stay selected in the view even if they hold other files,
    // which syncTable() corrects afterwards.
    if (next.size() == rows_.size()) {
        // The same places: only what they show changes, also when a rename gave them new files.
        changedRuns(next);
    } else if (next.size() < rows_.size() && isSubsequence(next, rows_)) {
        // Removed from the last row up, so that the earlier rows keep their numbers meanwhile.
        std::vector<bool> kept(rows_.size(), false);
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (at < next.size() && next[at].id == rows_[i].id) {
                kept[i] = true;
                ++at;
            }
        }
        // Rows [a, b, c, d, e] becoming [a, d] first lose e as rows 4 to 4, then b and c as rows 1
        // to 2. `kept` is indexed by the old numbers, which remain right below `end` because only
        // rows above it have gone.
        for (std::size_t end = rows_.size(); end > 0;) {
            if (kept[end - 1]) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !kept[first - 1]) --first;
            // Qt wants the last row included, hence end - 1, and the change to rows_ must lie
            // between the begin and end calls for views to stay consistent.
            beginRemoveRows(QModelIndex(), int(first), int(end - 1));
            rows_.erase(rows_.begin() + std::ptrdiff_t(first), rows_.begin() + std::ptrdiff_t(end));
            endRemoveRows();
            end = first;
        }
        // Both lists now hold the same ids in the same order; what is left are rows whose names or
        // pending state differ.
        changedRuns(next);
    } else if (next.size() > rows_.size() && isSubsequence(rows_, next)) {
        // `at` is the old row expected next, `j` the place in the new list. With [a, d] becoming
        // [a, b, c, d], a matches, then b and c form a run up to d and go in as rows 1 to 2.
        std::size_t at = 0;
        for (std::size_t j = 0; j < next.size();) {
            if (at < rows_.size() && rows_[at].id == next[j].id) {
                ++at;
                ++j;
                continue;
            }
            std::size_t end = j + 1;
            while (end < next.size() && !(at < rows_.size() && rows_[at].id == next[end].id)) ++end;
            beginInsertRows(QModelIndex(), int(j), int(end - 1));
            rows_.insert(rows_.begin() + std::ptrdiff_t(j), next.begin() + std::ptrdiff_t(j), next.begin() + std::ptrdiff_t(end));
            endInsertRows();
            // The insertion pushed the expected old row back by the length of the run: in the
            // example from 1 to 3, where d now is.
            at += end - j;
            j = end;
        }
        changedRuns(next);
    } else {
        // Reached when the lengths differ and neither list is contained in the other, for instance
        // when files were both added and removed. The view loses its selection here and gets it
        // back from syncTable().
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    }
    // Of all that data() returns, only the muted text of the proposed column depends on the ink.
    // An empty list has no last row to name, so it sends nothing.
    if (recolour && !rows_.empty())
        Q_EMIT dataChanged(index(0, proposedColumn), index(int(rows_.size()) - 1, proposedColumn), {Qt::ForegroundRole});
}

// Needs `next` to be as long as rows_, since both are read by the same index. Neighbouring changes
// share one signal: if rows 2, 3 and 6 differ, views hear of 2 to 3 and of 6 to 6.
void RenameTableModel::changedRuns(const std::vector<Row>& next) {
    for (std::size_t i = 0; i < rows_.size();) {
        if (rows_[i] == next[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < rows_.size() && !(rows_[end] == next[end])) {
            rows_[end] = next[end];
            ++end;
        }
        Q_EMIT dataChanged(index(int(i), nameColumn), index(int(end) - 1, proposedColumn));
        i = end;
    }
}

// A flat table: a valid parent is a cell, and cells have no children. columnCount() follows the
// same rule.
int RenameTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RenameTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RenameTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[std::size_t(index.row())];
    const bool proposed = index.column() == proposedColumn;
    switch (role) {
        case Qt::DisplayRole:
            if (!proposed) return fromUtf8(row.name);
            // Without a pending rename the cell shows the fixed text and not the proposed name,
            // even if the row carries one.
            return row.pending ? fromUtf8(row.proposed) : unchanged;
        case Qt::ToolTipRole:
            // The id is the recording's path, so the tooltip tells apart files of the same name in
            // different folders.
            if (!proposed) return fromUtf8(row.id);
            return row.pending ? QVariant(fromUtf8(row.proposed)) : QVariant();
        case Qt::FontRole:
            if (proposed && row.pending) return uiFont(12, FontWeight::medium);
            return {};
        case Qt::ForegroundRole:
            if (proposed && !row.pending) return inkColor(ink_, palette::mutedText);
            return {};
        default: return {};
    }
}

QVariant RenameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == nameColumn ? QStringLiteral("原文件名") : QStringLiteral("改名预览");
}

Qt::ItemFlags RenameTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ----- Table

RenameFileTable::RenameFileTable(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    showFocusBorder(this, FocusBorderShape::rectangle);
    setFont(uiFont(12));
    verticalHeader()->hide();
    // Both columns share the full width, which is why the table can do without a horizontal scroll
    // bar.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(false);
    setAccessibleName(QString::fromUtf8(names::renameTable));
}

// Qt asks this during a mouse or key gesture to learn what it should do to the selection. Keeping
// the answer is how the table can tell afterwards whether the gesture replaced the selection or
// only added to it or took from it.
QItemSelectionModel::SelectionFlags RenameFileTable::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    lastCommand_ = QTableView::selectionCommand(index, event);
    return lastCommand_;
}

void RenameFileTable::mousePressEvent(QMouseEvent* event) {
    // Forgets the previous gesture, so that a press for which Qt never asks selectionCommand()
    // does not inherit its answer.
    lastCommand_ = QItemSelectionModel::NoUpdate;
    QTableView::mousePressEvent(event);
}

void RenameFileTable::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first because a release can still change the selection, for example
    // after a press on a row that was already selected.
    QTableView::mouseReleaseEvent(event);
    // Clicking the only selected row leaves the table's selection unchanged, so selectionChanged
    // stays silent. This signal still reports the gesture, and chosen files hidden by the filter
    // can leave the selection.
    if (gestureReplacedSelection()) Q_EMIT selectionReplaced();
}

void RenameFileTable::keyPressEvent(QKeyEvent* event) {
    // Select all does not ask selectionCommand(): it replaces the selection, as "全选" does. Keys
    // that do not select (Tab, Escape) leave it alone.
    lastCommand_ = event == QKeySequence::SelectAll ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
    QTableView::keyPressEvent(event);
    // May follow a selectionChanged of the same key press; the receiver works out the whole set
    // anew each time, so the second call gives the same result.
    if (gestureReplacedSelection()) Q_EMIT selectionReplaced();
}

// ----- Pane

// The heading row on the bar colour.
class RenameFileList::Heading : public QWidget {
public:
    explicit Heading(QWidget* parent) : QWidget(parent) { setFixedHeight(headerHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), inkColor(inkOf(this), palette::bar));
    }
};

// The name comparison box on the inset colour.
class RenameFileList::Detail : public QWidget {
public:
    explicit Detail(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(detailMinimumHeight);
        setAccessibleName(QString::fromUtf8(names::nameDetail));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), inkColor(inkOf(this), palette::inset));
    }
};

RenameFileList::RenameFileList(WorkspaceModel& model, FileRenameState& state, std::function<void()> requestSync, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), requestSync_(std::move(requestSync)) {
    setAccessibleName(QString::fromUtf8(names::renameFileList));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new Heading(this);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(9);
    row->addWidget(plainLabel(QStringLiteral("文件列表"), 14, FontWeight::semibold, heading));
    count_ = plainLabel(QStringLiteral("0 个"), 12, FontWeight::regular, heading);
    count_->setAccessibleName(QString::fromUtf8(names::renameCount));
    row->addWidget(count_);
    // Takes the spare width and so pushes the filter and the buttons to the right edge, with a gap
    // of at least 4.
    row->addItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const SurfaceLineEdit filter = surfaceLineEdit(filterHeight, heading, 7, false);
    filter.surface->setFixedWidth(filterWidth);
    filter_ = filter.edit;
    filter_->setFont(uiFont(12));
    filter_->setPlaceholderText(QStringLiteral("筛选文件名"));
    filter_->setAccessibleName(QString::fromUtf8(names::renameFilter));
    // textEdited reports typing only, so text set by code does not run the filter.
    connect(filter_, &QLineEdit::textEdited, this, &RenameFileList::filterEdited);
    row->addWidget(filter.surface);
    selectAll_ = new QuenvaleButton(QStringLiteral("全选"), heading);
    connect(selectAll_, &QAbstractButton::clicked, this, &RenameFileList::selectVisible);
    row->addWidget(selectAll_);
    remove_ = new QuenvaleButton(QStringLiteral("移出列表"), heading);
    remove_->setToolTip(QStringLiteral("从工作台移除选中文件"));
    connect(remove_, &QAbstractButton::clicked, this, &RenameFileList::removeSelected);
    row->addWidget(remove_);
    column->addWidget(heading);
    column->addWidget(new Rule(false, this));

    table_ = new RenameFileTable(this);
    rows_ = new RenameTableModel(table_);
    table_->setModel(rows_);
    // The selection model comes into being with setModel(), so this connection has to be made
    // after it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RenameFileList::tableSelectionChanged);
    connect(table_, &RenameFileTable::selectionReplaced, this, &RenameFileList::tableSelectionChanged);
    column->addWidget(table_, 1);

    // Has the same stretch as the table and takes its place in the column; sync() shows one of the
    // two.
    empty_ = new QWidget(this);
    empty_->setAccessibleName(QString::fromUtf8(names::renameEmptyState));
    auto* invitation = new QVBoxLayout(empty_);
    invitation->setSpacing(9);
    invitation->addStretch(1);
    invitation->addWidget(plainLabel(QStringLiteral("将要改名的 WAV 拖到这里"), 17, FontWeight::semibold, empty_), 0,
                          Qt::AlignHCenter);
    auto* choose = new QuenvaleButton(QStringLiteral("选择录音…"), empty_);
    connect(choose, &QAbstractButton::clicked, this, [this] { model_.chooseRecordings(); });
    invitation->addWidget(choose, 0, Qt::AlignHCenter);
    invitation->addStretch(1);
    empty_->hide();
    column->addWidget(empty_, 1);
    column->addWidget(new Rule(false, this));

    detail_ = new Detail(this);
    auto* box = new QVBoxLayout(detail_);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(0);
    box->setAlignment(Qt::AlignTop);
    hint_ = plainLabel(noSelectionHint, 12, FontWeight::regular, detail_);
    box->addWidget(hint_);
    detailNames_ = new QWidget(detail_);
    auto* lines = new QVBoxLayout(detailNames_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    detailTitle_ = plainLabel(oneSelectedTitle, 12, FontWeight::semibold, detailNames_);
    titleRow->addWidget(detailTitle_);
    titleRow->addStretch(1);
    folder_ = new ElidedLabel(Qt::ElideMiddle, detailNames_);
    folder_->setFont(uiFont(12));
    folder_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folder_->setAccessibleName(QString::fromUtf8(names::nameDetailFolder));
    titleRow->addWidget(folder_, 1);
    lines->addLayout(titleRow);
    // Builds one labelled line. The title is added to lineLabels_ so that sync() can colour it,
    // and the layout gets its place when it is added to `lines` below.
    auto nameLine = [this](const QString& label, const char* valueName) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* title = plainLabel(label, 12, FontWeight::regular, detailNames_);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        lineLabels_.push_back(title);
        line->addWidget(title, 0, Qt::AlignTop);
        auto* value = new WrappingText(12, palette::text, detailNames_);
        value->setAccessibleName(QString::fromUtf8(valueName));
        line->addWidget(value, 1, Qt::AlignTop);
        return std::pair{line, value};
    };
    auto [originalLine, original] = nameLine(QStringLiteral("原名"), names::originalNameValue);
    auto [proposedLine, proposed] = nameLine(QStringLiteral("新名"), names::proposedNameValue);
    original_ = original;
    proposed_ = proposed;
    lines->addLayout(originalLine);
    lines->addLayout(proposedLine);
    detailNames_->hide();
    box->addWidget(detailNames_);
    column->addWidget(detail_);
}

// Can run often: the palette is set only when the ink changes, and the remaining state is pushed
// into the widgets from the snapshot each time.
void RenameFileList::sync(const RenameSnapshot& snapshot) {
    const Ink ink = snapshot.ink;
    if (paletteFor_ != ink) {
        paletteFor_ = ink;
        // The table's rows lie on the window background, its empty area too.
        QPalette p = table_->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(g, QPalette::Base, inkColor(ink, palette::background));
        table_->setPalette(p);
    }
    for (QLabel* label : lineLabels_) sync::foreground(label, inkColor(ink, palette::mutedText));
    sync::foreground(count_, inkColor(ink, palette::secondaryText));
    sync::foreground(hint_, inkColor(ink, palette::secondaryText));
    sync::foreground(folder_, inkColor(ink, palette::secondaryText));

    // Counts the rows the filter lets through, not all recordings: with 3 of 10 matching it reads
    // "3 个".
    sync::text(count_, QString::number(snapshot.visible.size()) + QStringLiteral(" 个"));
    sync::enabled(selectAll_, !snapshot.visible.empty());
    sync::enabled(remove_, !snapshot.selected.empty());

    // Only a workspace without recordings invites a drop: a filter that matches nothing leaves an
    // empty table.
    const bool none = snapshot.model.recordings().empty();
    sync::visible(table_, !none);
    sync::visible(empty_, none);
    syncTable(snapshot);
    syncDetail(snapshot);
}

void RenameFileList::syncTable(const RenameSnapshot& snapshot) {
    std::vector<RenameTableModel::Row> rows;
    rows.reserve(snapshot.visible.size());
    for (const Recording* r : snapshot.visible)
        rows.push_back({r->id().native(), currentFileName(*r), r->existingName.proposedName(), snapshot.pending.contains(r)});

    // Compared by address, so the snapshot's lists must point at the same Recording objects. A
    // selected file that the filter hides has no row and simply adds nothing to `wanted`.
    const std::unordered_set<const Recording*> chosen(snapshot.selected.begin(), snapshot.selected.end());
    std::vector<int> wanted;
    for (std::size_t i = 0; i < snapshot.visible.size(); ++i) {
        if (chosen.contains(snapshot.visible[i])) wanted.push_back(int(i));
    }

    // Changing rows or selection below makes the table signal, and tableSelectionChanged() would
    // take that for a gesture and write a half-updated selection to the model.
    syncing_ = true;
    rows_->sync(std::move(rows), snapshot.ink);
    // The model's selection onto the table, after every change of its rows: a reset or a removal
    // takes rows out of the view's selection without a word to anyone.
    QItemSelectionModel* selection = table_->selectionModel();
    std::vector<int> shown;
    for (const QModelIndex& index : selection->selectedRows()) shown.push_back(index.row());
    // `wanted` is ascending by construction, while selectedRows() promises no order; without
    // sorting, equal selections could look different.
    std::sort(shown.begin(), shown.end());
    if (shown != wanted) {
        QItemSelection ranges;
        // Joins neighbouring rows into one range: [2, 3, 4, 7] becomes 2 to 4 and 7 to 7, each
        // across both columns.
        for (std::size_t i = 0; i < wanted.size();) {
            std::size_t end = i + 1;
            while (end < wanted.size() && wanted[end] == wanted[end - 1] + 1) ++end;
            ranges.select(rows_->index(wanted[i], 0), rows_->index(wanted[end - 1], 1));
            i = end;
        }
        // The ranges replace what was selected; with nothing wanted they are empty and this clears
        // the table.
        selection->select(ranges, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    syncing_ = false;
}

void RenameFileList::syncDetail(const RenameSnapshot& snapshot) {
    const bool any = !snapshot.selected.empty();
    sync::visible(hint_, !any);
    sync::visible(detailNames_, any);
    if (!any) return;
    // With several files selected, the names shown are those of the first, and the title changes
    // to say so. It is taken from the model's selection, so it may be a file the filter hides.
    const Recording& first = *snapshot.selected.front();
    sync::text(detailTitle_, snapshot.selected.size() == 1 ? oneSelectedTitle : severalSelectedTitle);
    sync::text(folder_, fromUtf8(folderText(first)));
    original_->setText(fromUtf8(currentFileName(first)));
    proposed_->setText(fromUtf8(first.existingName.proposedName()));
}

void RenameFileList::filterEdited(const QString& text) {
    // Stored first, because the visible files just below and the next sync both depend on it.
    state_.query = text.toStdString();
    // Files the new filter hides leave the selection now; clearing the filter later does not bring
    // them back.
    const std::vector<const Recording*> shown = visibleRecordings(model_.recordings(), state_.query);
    const std::unordered_set<const Recording*> shownSet(shown.begin(), shown.end());
    std::set<std::filesystem::path> kept;
    for (const Recording* r : model_.selectedForRenaming()) {
        if (shownSet.contains(r)) kept.insert(r->id());
    }
    model_.setRenameSelection(std::move(kept));
    // Asked for last, once the query and the selection agree, so the refresh does not show one
    // without the other.
    requestSync_();
}

// Replaces the selection rather than adding to it: a chosen file that the filter hides drops out.
void RenameFileList::selectVisible() { model_.setRenameSelection(idsOf(visibleRecordings(model_.recordings(), state_.query))); }

void RenameFileList::removeSelected() {
    // In list order, so that what is selected afterwards never depends on how a set sorts paths.
    std::vector<std::filesystem::path> ids;
    // The ids are copied before anything is removed, as the pointers lead into the model's
    // recordings and must not be followed once remove() has changed them.
    for (const Recording* r : model_.selectedForRenaming()) ids.push_back(r->id());
    for (const std::filesystem::path& id : ids) model_.remove(id);
}

void RenameFileList::tableSelectionChanged() {
    // The table is being brought in line with the model, which therefore already holds the right
    // selection.
    if (syncing_) return;
    const std::vector<RenameTableModel::Row>& rows = rows_->rows();
    std::set<std::filesystem::path> chosen;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        // A row number beyond the present list has no file behind it and is passed over.
        if (index.row() < int(rows.size())) chosen.insert(std::filesystem::path(rows[std::size_t(index.row())].id));
    }
    // Say a and b are shown, a is chosen and so is the hidden h. Adding b with Ctrl held gives a,
    // b and h; a plain click on b gives b alone.
    if (!table_->gestureReplacedSelection()) {
        // A file the filter hides since its new name stopped matching stays chosen: the gesture
        // added to or took from the rows shown, and that file is not among them.
        std::set<std::string> shown;
        for (const RenameTableModel::Row& row : rows) shown.insert(row.id);
        for (const std::filesystem::path& id : model_.renameSelection()) {
            // Only ids without a row are carried over. One that has a row but is not selected was
            // just deselected, and adding it would undo the gesture.
            if (!shown.contains(id.native())) chosen.insert(id);
        }
    }
    model_.setRenameSelection(std::move(chosen));
}

void RenameFileList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::background));
}

}  // namespace quenvale
