/*
 * Shows and edits the UCS naming of the selected recording. Data runs in a circle: an edit or a
 * category choice copies the model's naming, replaces one member and writes the whole back, and
 * sync() later reads the model and refreshes the controls. The typed fields are driven by one
 * table that ties each Field value to its texts and its UCSNaming member. The category popup
 * counts as open while popup_ is set; that pointer is cleared on closing, although the popup
 * object lives on until its deferred deletion.
 */
#include "Quenvale/naming/NamingInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/CategoryButton.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/DisclosureButton.h"
#include "Quenvale/naming/NameField.h"
#include "Quenvale/naming/NamingNames.h"
#include "Quenvale/naming/NamingPresetBar.h"
#include "Quenvale/naming/SegmentNamePreview.h"

namespace quenvale {

namespace {

// The length is passed along so that a NUL inside the text does not cut it short.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The member pointer lets one loop in sync() and one handler in edited() serve all the typed
// fields.
struct FieldLabels {
    const char* title;
    const char* code;
    const char* prompt;
    std::string UCSNaming::*member;
};

// Indexed by Field, so the order must be that of the enum: Field::sourceID is 2, and
// naming.*fieldLabels[2].member is naming.sourceID. Reordering only one of the two would write
// what is typed into another member.
constexpr std::array<FieldLabels, 6> fieldLabels{{
    {"声音名称", "FXName", "例如 清晨林间鸟鸣", &UCSNaming::fxName},
    {"录音者", "CreatorID", "姓名、缩写或厂牌", &UCSNaming::creatorID},
    {"项目或素材库", "SourceID", "留空使用原文件名", &UCSNaming::sourceID},
    {"自定义分类", "UserCategory", "例如 EXT 或户外", &UCSNaming::userCategory},
    {"素材库子类", "VendorCategory", "例如 北区公园", &UCSNaming::vendorCategory},
    {"附加信息", "UserData", "例如 AMBEO 或 Wide", &UCSNaming::userData},
}};

}  // namespace

// Scans the rows in order and returns a copy of the first match. For an id that the catalogue
// lacks the result is nullopt, which sync() also uses to disable the copy button.
std::optional<UCSCategory> categoryOf(const UCSCatalogue& catalogue, const std::string& categoryID) {
    for (const UCSCategory& row : catalogue.rows()) {
        if (row.id == categoryID) return row;
    }
    return std::nullopt;
}

// Builds the pane from top to bottom: header and preset bar, the scrolling field column, and a
// foot that stays empty until the first sync() puts a preview or a placeholder there.
NamingInspector::NamingInspector(WorkspaceModel& model, const UCSCatalogue& catalogue, QWidget* parent)
    : Pane(model, accessible::namingInspector, parent), catalogue_(catalogue) {
    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);

    auto* version = new QLabel(QStringLiteral("UCS 8.2.1"));
    version->setTextFormat(Qt::PlainText);
    pane->addWidget(new PanelHeader(QStringLiteral("输出命名"), version, this));
    pane->addWidget(new Rule(false, this));
    presetBar_ = new NamingPresetBar(model_, this);
    pane->addWidget(presetBar_);
    pane->addWidget(new Rule(false, this));

    scroll_ = new QScrollArea(this);
    // Tab goes to the controls inside; the window scrolls to the one it reaches.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    column_->setAccessibleName(QString::fromUtf8(names::fieldColumn));
    auto* rows = new QVBoxLayout(column_);
    rows->setContentsMargins(columnInset, columnInset, columnInset, columnInset);
    rows->setSpacing(columnSpacing);
    // The resizable scroll area stretches a short column to the viewport's height; this alignment
    // leaves the surplus below the rows instead of between them.
    rows->setAlignment(Qt::AlignTop);

    auto* categoryRow = new QVBoxLayout;
    categoryRow->setSpacing(4);
    categoryRow->addWidget(new FieldCaption(QStringLiteral("音效分类"), QStringLiteral("CatID"), column_));
    categoryButton_ = new CategoryButton(column_);
    categoryRow->addWidget(categoryButton_);
    rows->addLayout(categoryRow);
    connect(categoryButton_, &QAbstractButton::clicked, this, &NamingInspector::toggleCategoryPopup);

    auto makeField = [this](Field which, QWidget* parent) {
        const FieldLabels& labels = fieldLabels[std::size_t(which)];
        auto* field = new NameField(QString::fromUtf8(labels.title), QString::fromUtf8(labels.code),
                                    QString::fromUtf8(labels.prompt), parent);
        // sync() dereferences every slot of fields_, so the two loops that call makeField must
        // between them cover each Field value.
        fields_[std::size_t(which)] = field;
        // textEdited reports the user's typing but not setText(), so a value shown by sync() is
        // not written back to the model as an edit.
        connect(field->edit(), &QLineEdit::textEdited, this, [this, which](const QString& text) { edited(which, text); });
        return field;
    };
    for (Field which : {Field::fxName, Field::creatorID, Field::sourceID}) rows->addWidget(makeField(which, column_));
    rows->addWidget(new Rule(false, column_));

    disclosure_ = new DisclosureButton(QStringLiteral("更多 UCS 字段"), column_);
    // Its state is the model's: the click asks for the other state, the sync shows what the model holds.
    connect(disclosure_, &QToolButton::clicked, this, [this](bool expanded) { model_.setExpandedNaming(expanded); });
    rows->addWidget(disclosure_, 0, Qt::AlignLeft);
    more_ = new QWidget(column_);
    auto* moreRows = new QVBoxLayout(more_);
    moreRows->setContentsMargins(0, 8, 0, 0);
    moreRows->setSpacing(11);
    for (Field which : {Field::userCategory, Field::vendorCategory, Field::userData})
        moreRows->addWidget(makeField(which, more_));
    more_->hide();
    rows->addWidget(more_);

    copy_ = new QuenvaleButton(QStringLiteral("复制当前全部字段到其他录音"), column_);
    copy_->setToolTip(QStringLiteral("包含声音名称。SourceID 留空时，每条录音使用自己的原文件名。"));
    copy_->hide();
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_.applyNamingToAll(); });
    rows->addWidget(copy_, 0, Qt::AlignLeft);

    scroll_->setWidget(column_);
    // The scroll area would fill the column with the window colour: the pane's panel shows through.
    column_->setAutoFillBackground(false);
    pane->addWidget(scroll_, 1);
    pane->addWidget(new Rule(false, this));
    // The foot lies outside the scroll area, so the output name stays in view however far the
    // fields are scrolled.
    foot_ = new QVBoxLayout;
    foot_->setContentsMargins(0, 0, 0, 0);
    foot_->setSpacing(0);
    pane->addLayout(foot_);
}

NamingInspector::~NamingInspector() {
    // The popup is a child window of the button; it goes with the pane, quietly.
    if (popup_) popup_->disconnect(this);
}

void NamingInspector::sync(const PaneUpdate& update) {
    const Recording* recording = update.selection.recording;
    // Compared by id, not by address: the popup stays open when the same recording has merely
    // moved in memory.
    const std::optional<std::filesystem::path> shown =
        recording ? std::optional<std::filesystem::path>(recording->id()) : std::nullopt;
    // The popup belongs to the recording it was opened for.
    if (shown != shownRecording_) {
        // Comes before choosingCategory() is read below, so the button already shows as closed in
        // this same sync.
        closeCategoryPopup();
        shownRecording_ = shown;
    }

    // With no recording, the controls show a default naming in a disabled column instead of
    // keeping the last recording's values.
    const UCSNaming naming = recording ? recording->naming : UCSNaming{};
    sync::enabled(column_, recording != nullptr);
    const std::optional<UCSCategory> category = categoryOf(catalogue_, naming.categoryID);
    categoryButton_->setCategory(category);
    categoryButton_->setOpen(choosingCategory());
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->showValue(fromUtf8(naming.*fieldLabels[i].member));

    const bool expanded = update.model.expandedNaming();
    disclosure_->setOpen(expanded);
    sync::visible(more_, expanded);

    // Copying takes a second recording to receive the fields, else the button is hidden, and a
    // category found in the catalogue, else it is disabled.
    sync::visible(copy_, update.model.recordings().size() >= 2);
    sync::enabled(copy_, category.has_value());

    presetBar_->sync(recording);
    syncPreview(update);
}

// Keeps either the preview or the placeholder in the foot. The one not wanted is discarded and its
// pointer set to null at once, so the accessors do not return a widget that is on its way out.
void NamingInspector::syncPreview(const PaneUpdate& update) {
    const Recording* recording = update.selection.recording;
    const std::vector<Segment>& segments = update.selection.list();
    const std::optional<std::int64_t> index = update.model.segmentIndex();
    if (recording && index && !segments.empty()) {
        // An index past the end shows the last segment: with 3 segments, index 7 gives position 2.
        // The test for an empty list above also keeps size() - 1 from wrapping round.
        const std::size_t position = std::min<std::size_t>(std::size_t(*index), segments.size() - 1);
        const Segment& part = segments[position];
        discardLater(placeholder_);
        placeholder_ = nullptr;
        // Another segment or another recording gets a preview of its own: an open editor goes.
        if (preview_ && (preview_->frames() != part.frames || preview_->recordingID() != recording->id())) {
            discardLater(preview_);
            preview_ = nullptr;
        }
        // For an unchanged segment preview_ is still set here and the widget is reused, so an
        // editor open in it is not thrown away by each sync.
        if (!preview_) {
            preview_ = new SegmentNamePreview(model_, catalogue_, this);
            foot_->addWidget(preview_);
        }
        preview_->sync(*recording, part, std::int64_t(segments.size()), update.ink);
        return;
    }
    discardLater(preview_);
    preview_ = nullptr;
    if (!placeholder_) {
        placeholder_ = new NamePreviewPlaceholder(this);
        foot_->addWidget(placeholder_);
    }
    placeholder_->setReason(placeholderReason(recording), update.ink);
}

void NamingInspector::edited(Field which, const QString& text) {
    // The whole naming goes back with one field replaced, exactly as typed.
    UCSNaming naming = model_.naming();
    naming.*fieldLabels[std::size_t(which)].member = text.toStdString();
    model_.setNaming(std::move(naming));
}

void NamingInspector::toggleCategoryPopup() {
    if (popup_) {
        closeCategoryPopup();
        return;
    }
    // Read from the model at the moment of the click, so a naming changed since the last sync is
    // taken into account.
    const QString selected = fromUtf8(model_.naming().categoryID);
    auto* popup = new CategoryPopup(catalogue_, selected, [this](const UCSCategory& row) { choose(row); }, categoryButton_);
    // The raw pointer is captured for comparison only: a popup that ends after another has taken
    // its place must not clear the newer one. With `this` as receiver, the destructor's disconnect
    // removes the connection.
    connect(popup, &CategoryPopup::closed, this, [this, popup] {
        if (popup_ == popup) popup_.clear();
        categoryButton_->setOpen(false);
    });
    popup_ = popup;
    categoryButton_->setOpen(true);
    popup->showBesideAnchor();
}

void NamingInspector::closeCategoryPopup() {
    // Hidden, never deleted here: this may run inside the chooser's own click.
    if (popup_) popup_->close();
    // Closing a visible popup already gets here through hideEvent and closed(), whose handler
    // clears the pointer. Doing it again covers a popup that sent no such signal; with no popup at
    // all, only the button is reset.
    popup_.clear();
    categoryButton_->setOpen(false);
}

// Runs as the chooser's callback, with the popup's own code still on the stack. Closing it here
// works because hideEvent leaves the deletion to the event loop. The button's category is not set
// here: it follows from the model at the next sync.
void NamingInspector::choose(const UCSCategory& row) {
    UCSNaming naming = model_.naming();
    naming.categoryID = row.id;
    model_.setNaming(std::move(naming));
    closeCategoryPopup();
}

// Paints the ground for the whole pane, since the viewport and the column are both set not to fill
// their own.
void NamingInspector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::panel));
}

}  // namespace quenvale
