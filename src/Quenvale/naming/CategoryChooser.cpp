/*
 * Lets the user search the categories and reports the picked one through a callback. A change of
 * the field's text runs search(), which clears the keyboard row, refills the model and shows
 * either the list or the no-match label. Up and Down are caught by an event filter on the field
 * and move keyboardRow_, which the row delegate reads through a pointer as it paints. Return and
 * clicks both end in chooseRow(). The catalogue is held by reference, so it must outlive the
 * chooser.
 */
#include "Quenvale/naming/CategoryChooser.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/SymbolLabel.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingNames.h"

namespace quenvale {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString englishNames(const UCSCategory& row) { return fromUtf8(row.category + " / " + row.subcategory); }

// A text line's box as a share of its font size.
constexpr double lineBoxRatio = 1.25;

}  // namespace

// The rows of the current search. Replaced whole on every change of the query: the list then lays
// out uniform rows again, which costs nothing next to the search itself.
class CategoryResults : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The swap has to stand between the two reset calls: they make attached views drop what they
    // hold about the old rows, whose numbers may lie past the end of a shorter result.
    void replace(std::vector<UCSCategory> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<UCSCategory>& rows() const { return rows_; }
    // An index outside the rows throws std::out_of_range; a negative one does too, since the cast
    // turns it into a huge number.
    const UCSCategory& row(int index) const { return rows_.at(std::size_t(index)); }

    // A flat list: a valid parent is itself a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        // Checked before row() is called, which would throw for an index past the end.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const UCSCategory& r = row(index.row());
        // What assistive technology reads for the row: the same texts the row shows.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return fromUtf8(r.id) + QLatin1Char(' ') + fromUtf8(r.title()) + QLatin1Char(' ') + englishNames(r);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Enabled but not selectable: a row is a button, it never stays selected.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    std::vector<UCSCategory> rows_;
};

namespace {

// Paints one result row: the CatID in its column, the title over the English names, and for the
// caller's selected CatID the selection fill and a checkmark. The mouse changes nothing; the row the
// keys have moved to carries the focus border.
class CategoryRowDelegate : public QAbstractItemDelegate {
public:
    // Holds pointers to the model and to the chooser's keyboard row, so each paint sees their
    // present values without being notified; both must stay alive while rows are painted. The
    // fonts and the checkmark's width are worked out once here instead of for each row.
    CategoryRowDelegate(const CategoryResults* results, QString selected, const std::optional<int>* keyboardRow,
                        QObject* parent)
        : QAbstractItemDelegate(parent), results_(results), selected_(std::move(selected)), keyboardRow_(keyboardRow),
          idFont_(uiFont(12, FontWeight::semibold)), titleFont_(uiFont(13, FontWeight::medium)), englishFont_(uiFont(10)),
          checkWidth_(symbolWidth(Symbol::checkmark, 10)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CategoryChooser::rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const UCSCategory& row = results_->row(index.row());
        const Ink ink = inkOf(option.widget);
        const QRectF area(option.rect);
        // An empty selection matches no row, whatever the row's CatID.
        const bool chosen = !selected_.isEmpty() && fromUtf8(row.id) == selected_;
        // The view paints its rows with a shared painter, so the font and pen set here must not
        // carry over to the next one.
        painter->save();
        if (chosen) painter->fillRect(area, inkColor(ink, palette::selection));

        const QColor text = inkColor(ink, palette::text);
        const double inset = CategoryChooser::rowInset;
        const double spacing = CategoryChooser::rowSpacing;
        double left = area.left() + inset;
        const double right = area.right() + 1 - inset;

        const QRectF idBox(left, area.top(), CategoryChooser::idColumnWidth, area.height());
        painter->setFont(idFont_);
        painter->setPen(text);
        painter->drawText(idBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetricsF(idFont_).elidedText(fromUtf8(row.id), Qt::ElideRight, idBox.width()));
        // Seen from the row's left edge the names start at 8 + 95 + 6 = 109, however short the
        // CatID is, so the titles line up.
        left = idBox.right() + spacing;

        // The names, the flexible space and, for the selected row, the checkmark: the row's spacing
        // stands on both sides of the flexible space.
        double namesRight = right - spacing;
        if (chosen) {
            const QRectF check(right - checkWidth_, area.top(), checkWidth_, area.height());
            paintSymbol(*painter, Symbol::checkmark, check, 10, true, text);
            namesRight = check.left() - spacing - spacing;
        }
        const double width = std::max(0.0, namesRight - left);
        // The two lines stacked 2 apart, each on a line box of its text's size rather than the CJK
        // font's tall one, so that the pair sits centred in the row with room above and below.
        const QFontMetricsF titleMetrics(titleFont_);
        const QFontMetricsF englishMetrics(englishFont_);
        // The 13 and 10 repeat the sizes of titleFont_ and englishFont_ and have to change with
        // them.
        const double titleBox = 13 * lineBoxRatio;
        const double englishBox = 10 * lineBoxRatio;
        // The boxes are 16.25 and 12.5 high, 30.75 with the gap, so a 36-high row leaves 2.625
        // above and below.
        const double top = area.top() + (area.height() - (titleBox + 2 + englishBox)) / 2;
        painter->setFont(titleFont_);
        painter->setPen(text);
        painter->drawText(QRectF(left, top, width, titleBox), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          titleMetrics.elidedText(fromUtf8(row.title()), Qt::ElideRight, width));
        painter->setFont(englishFont_);
        painter->setPen(inkColor(ink, palette::secondaryText));
        painter->drawText(QRectF(left, top + titleBox + 2, width, englishBox), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          englishMetrics.elidedText(englishNames(row), Qt::ElideRight, width));
        // An empty optional equals no row number, so no border is drawn until the keys have moved.
        // It comes last to lie over the selection fill.
        if (*keyboardRow_ == index.row()) paintSurfaceBorder(*painter, area, ink, true);
        painter->restore();
    }

private:
    const CategoryResults* results_;
    QString selected_;
    const std::optional<int>* keyboardRow_;
    QFont idFont_;
    QFont titleFont_;
    QFont englishFont_;
    double checkWidth_;
};

}  // namespace

CategoryChooser::CategoryChooser(const UCSCatalogue& catalogue, QString selected, Choose choose, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), selected_(std::move(selected)), choose_(std::move(choose)),
      results_(new CategoryResults(this)) {
    setFixedSize(chooserWidth, chooserHeight);
    setAutoFillBackground(true);
    setAccessibleName(QString::fromUtf8(names::categoryChooser));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(searchMargin, searchMargin, searchMargin, searchMargin);
    searchSurface_ = new QuenvaleSurface(this);
    searchSurface_->setFixedHeight(searchHeight);
    auto* inside = new QHBoxLayout(searchSurface_);
    inside->setContentsMargins(10, 0, 10, 0);
    inside->setSpacing(8);
    inside->addWidget(new SymbolLabel(Symbol::magnifyingGlass, 13, FontWeight::regular, palette::mutedText, searchSurface_));
    search_ = new QLineEdit(searchSurface_);
    search_->setFrame(false);
    search_->setFont(uiFont(13));
    search_->setPlaceholderText(QStringLiteral("森林、forest、AMBForst"));
    search_->setAccessibleName(QStringLiteral("搜索分类"));
    // The filter sees the field's key presses before the field does, which lets Up and Down drive
    // the list while typing goes on as usual.
    search_->installEventFilter(this);
    inside->addWidget(search_, 1);
    count_ = new QLabel(searchSurface_);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(uiFont(11));
    count_->setAccessibleName(QString::fromUtf8(names::categoryCount));
    inside->addWidget(count_);
    searchSurface_->showFocusOf(search_);
    searchRow->addWidget(searchSurface_);
    column->addLayout(searchRow);

    column->addWidget(new Rule(false, this));

    list_ = new QListView(this);
    list_->setModel(results_);
    list_->setItemDelegate(new CategoryRowDelegate(results_, selected_, &keyboardRow_, list_));
    // Holds because the delegate gives every row the same height; the view may then measure one
    // row and use that size for the rest.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The search field keeps the keyboard: rows take clicks only.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(false);
    list_->setFrameShape(QFrame::NoFrame);
    // With both fills off, the chooser's own background, set in recolour(), shows behind the rows.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setAccessibleName(QString::fromUtf8(names::categoryList));
    column->addWidget(list_, 1);

    empty_ = new QLabel(noMatches, this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setFont(uiFont(12));
    empty_->setAlignment(Qt::AlignCenter);
    // Same stretch as the list: search() shows one of the two at a time, and that one takes all
    // the room below the rule.
    column->addWidget(empty_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& query) {
        search(query);
        // A new query shows its best match first, wherever the list had been scrolled to.
        if (!results_->rows().empty()) list_->scrollToTop();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // The emptiness check is needed because value_or(0) would otherwise ask for row 0 of no
        // rows, and row() would throw.
        if (!results_->rows().empty()) chooseRow(keyboardRow_.value_or(0));
    });
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) chooseRow(index.row());
    });

    recolour();
    // Called directly because the field is already empty and sends no textChanged. It has to
    // follow the creation of the count, list and empty label, which it updates.
    search(QString());
}

CategoryChooser::~CategoryChooser() = default;

// Refers to the model's own vector, whose contents the next search replaces; copy a row to keep it
// longer.
const std::vector<UCSCategory>& CategoryChooser::results() const { return results_->rows(); }

void CategoryChooser::search(const QString& query) {
    // Cleared before the rows change: row 5 of the old matches would be another category in the
    // new ones, or past their end.
    keyboardRow_.reset();
    results_->replace(catalogue_.search(query.toStdString()));
    const bool none = results_->rows().empty();
    sync::text(count_, QString::number(results_->rows().size()));
    sync::visible(list_, !none);
    sync::visible(empty_, none);
}

// Stops at the ends instead of wrapping: among 5 rows, Down from row 3 gives 4, and a further Down
// is clamped to 4 and returns without a repaint.
void CategoryChooser::moveKeyboardRow(bool down) {
    const int count = int(results_->rows().size());
    if (count == 0) return;
    const int row = keyboardRow_ ? std::clamp(*keyboardRow_ + (down ? 1 : -1), 0, count - 1) : down ? 0 : count - 1;
    if (keyboardRow_ == row) return;
    // Remembered so that the row left behind is repainted too; otherwise its border would stay on
    // screen beside the new one.
    const std::optional<int> old = keyboardRow_;
    keyboardRow_ = row;
    if (old) list_->update(results_->index(*old));
    list_->update(results_->index(row));
    list_->scrollTo(results_->index(row));
}

// Returning true keeps a plain Up or Down from reaching the field. With a modifier held, the key
// passes on to it unchanged.
bool CategoryChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && withoutModifiers(*key)) {
            moveKeyboardRow(key->key() == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Expects a row of the current results. The callback must not be empty, since calling an empty
// std::function throws.
void CategoryChooser::chooseRow(int row) {
    // A copy: the caller may close and later delete what holds the chooser.
    const UCSCategory chosen = results_->row(row);
    choose_(chosen);
}

// The theme is looked up through the parents each time, so the colours follow the context the
// chooser sits in at that moment.
void CategoryChooser::recolour() {
    const Ink ink = inkOf(this);
    sync::background(this, inkColor(ink, palette::background));
    sync::foreground(this, inkColor(ink, palette::text));
    sync::foreground(count_, inkColor(ink, palette::mutedText));
    sync::foreground(empty_, inkColor(ink, palette::secondaryText));
}

void CategoryChooser::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyInk() announces a new theme by setting the context's palette, hence PaletteChange; a
    // new parent may belong to another context, hence ParentChange.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) recolour();
}

}  // namespace quenvale
