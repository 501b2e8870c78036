/*
 * Shows one of two faces: a message when the selection has no editable fields, or a scrolling
 * column with either one editor per field or the find and replace controls. Typing in an editor
 * goes straight to the model; the mode, the chosen field, the needle and the replacement go into
 * the shared FileRenameState, followed by requestSync_. Everything shown comes back through
 * sync(), which must therefore write to the widgets without setting off the handlers of user
 * input. Editors are built at a sync, not in the constructor, and are kept until the set of fields
 * changes.
 */
#include "Quenvale/naming/RenameInspector.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/FileRenameRules.h"
#include "Quenvale/naming/NameField.h"
#include "Quenvale/naming/RenameNames.h"

namespace quenvale {

namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// QLabel guesses by default whether its text is rich text. Plain format keeps a text with
// something like "<b>" in it exactly as written.
QLabel* plainLabel(const QString& text, double size, FontWeight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(size, weight));
    return label;
}

// The same text, also when one of the two is in another Unicode form: the model keeps a value that
// differs from the typed one only so, and showing it again would move the cursor.
bool sameText(const QString& shown, const QString& value) {
    // The direct comparison settles the usual case without normalizing. For example, "é" as the
    // single U+00E9 and as "e" followed by U+0301 differ in the first test and are equal in the
    // second.
    return shown == value ||
           shown.normalized(QString::NormalizationForm_C) == value.normalized(QString::NormalizationForm_C);
}

// A borderless button that is only its text, in the accent colour.
class AccentTextButton : public KeyboardButton {
public:
    AccentTextButton(const QString& text, double size, QWidget* parent)
        : KeyboardButton(parent, FocusBorderShape::around) {
        setText(text);
        setFont(uiFont(size));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Rounded up, so that the last glyph is not cut: an advance of 43.2 gives a width of 44. With
    // the fixed size policy this is the size the layout gives the button.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Painting goes to the device the fade hands out, not to the widget directly. The painter is
    // declared after the fade and so is destroyed first, which ends painting before the fade
    // itself goes.
    void paintEvent(QPaintEvent*) override {
        DisabledFade fade(this);
        QPainter painter(fade.device());
        painter.setPen(inkColor(inkOf(this), palette::accent));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

}  // namespace

// ----- Field editor

RenameFieldEditor::RenameFieldEditor(UCSFileField field, QWidget* parent) : QWidget(parent), field_(field) {
    setFont(uiFont(11));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(7);
    const QString title = fromUtf8(quenvale::title(field));
    caption_ = new FieldCaption(title, fromUtf8(ucsLabel(field)), this, 12, 10);
    titleRow->addWidget(caption_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    // Only the category field gets a chooser button; buildEditors tests categoryButton() before it
    // connects the request.
    if (field == UCSFileField::categoryID) {
        categoryButton_ = new AccentTextButton(chooseCategoryTitle, 11, this);
        connect(categoryButton_, &QAbstractButton::clicked, this, &RenameFieldEditor::categoryRequested);
        titleRow->addWidget(categoryButton_, 0, Qt::AlignVCenter);
    }
    column->addLayout(titleRow);

    const SurfaceLineEdit box = surfaceLineEdit(fieldHeight, this, 7, false);
    edit_ = box.edit;
    edit_->setFont(uiFont(13));
    edit_->setAccessibleName(title);
    edit_->setAccessibleDescription(fromUtf8(ucsLabel(field)));
    // The standard menu gives way to the one command that makes sense for many files; the keys of
    // the field stay as they are.
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QWidget::customContextMenuRequested, this, &RenameFieldEditor::showMenu);
    // textEdited, unlike textChanged, is not emitted by setText(). The values that showValue()
    // writes during a sync therefore never return to the model as if they had been typed.
    connect(edit_, &QLineEdit::textEdited, this, &RenameFieldEditor::edited);
    column->addWidget(box.surface);
}

// No value means that the selected files differ in this field; an empty string means that they
// agree on having it empty. Both leave the line edit empty, and only the placeholder tells them
// apart: mixedPrompt for the first, emptyPrompt for the second.
void RenameFieldEditor::showValue(const std::optional<std::string>& common) {
    const QString text = common ? fromUtf8(*common) : QString();
    if (!sameText(edit_->text(), text)) edit_->setText(text);
    const QString& prompt = common ? emptyPrompt : mixedPrompt;
    if (edit_->placeholderText() != prompt) edit_->setPlaceholderText(prompt);
}

// popup() returns at once, so the menu lives on the heap and deletes itself when closed. The
// command emits clearRequested instead of emptying the line edit: with mixed values the edit is
// already empty, and clearing it would tell the model nothing.
void RenameFieldEditor::showMenu(const QPoint& at) {
    auto* menu = new QMenu(edit_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* clear = menu->addAction(menuTitle(clearTitle, QLatin1Char('C')));
    connect(clear, &QAction::triggered, this, &RenameFieldEditor::clearRequested);
    menu->popup(edit_->mapToGlobal(at));
}

// ----- Pane

QString RenameInspector::replaceTitle(std::size_t count) {
    return QStringLiteral("更新 ") + QString::number(qulonglong(count)) + QStringLiteral(" 个文件的预览");
}

// The model, the catalogue and the state are held by reference and have to outlive the pane. It
// starts on the message face, with the scroll area hidden, until a sync brings editable fields.
RenameInspector::RenameInspector(WorkspaceModel& model, const UCSCatalogue& catalogue, FileRenameState& state,
                                 std::function<void()> requestSync, QWidget* parent)
    : QWidget(parent), model_(model), catalogue_(catalogue), state_(state), requestSync_(std::move(requestSync)) {
    setAccessibleName(QString::fromUtf8(names::renameInspector));
    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    count_ = plainLabel(QStringLiteral("已选 0 个"), 11, FontWeight::medium, nullptr);
    count_->setAccessibleName(QString::fromUtf8(names::renameSelectedCount));
    pane->addWidget(new PanelHeader(QStringLiteral("文件名字段"), count_, this));
    pane->addWidget(new Rule(false, this));

    messagePane_ = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(messagePane_);
    messageColumn->setContentsMargins(14, 14, 14, 14);
    message_ = plainLabel(noSelection, 12, FontWeight::regular, messagePane_);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageColumn->addWidget(message_);
    messageColumn->addStretch(1);
    pane->addWidget(messagePane_, 1);

    scroll_ = new QScrollArea(this);
    // Tab goes to the controls inside; the window scrolls to the one it reaches.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    columnLayout_ = new QVBoxLayout(column);
    columnLayout_->setContentsMargins(13, 13, 13, 13);
    columnLayout_->setSpacing(11);
    // The scroll area stretches the column to the height of the viewport; aligned to the top, the
    // controls stay together instead of spreading over the spare height.
    columnLayout_->setAlignment(Qt::AlignTop);
    caption_ = plainLabel(ucsCaption, 12, FontWeight::medium, column);
    columnLayout_->addWidget(caption_);

    mode_ = SegmentedSwitch::fitted({QStringLiteral("编辑字段"), QStringLiteral("查找替换")}, 12, 24, column);
    mode_->setAccessibleName(QString::fromUtf8(names::renameMode));
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->setExclusive(true);
    modeGroup_->addButton(mode_->segment(0), 0);
    modeGroup_->addButton(mode_->segment(1), 1);
    showMode(false);
    // The ids are those given to addButton above: 0 edits fields, 1 finds and replaces. The click
    // only records the mode; the switch and the controls follow in the sync requested here.
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        state_.replaceMode = id == 1;
        requestSync_();
    });
    columnLayout_->addWidget(mode_, 0, Qt::AlignLeft);

    replaceControls_ = new QWidget(column);
    replaceControls_->setFont(uiFont(12));
    auto* controls = new QVBoxLayout(replaceControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    auto* menuRow = new QHBoxLayout;
    menuRow->setSpacing(8);
    menuRow->addWidget(plainLabel(QStringLiteral("字段"), 12, FontWeight::regular, replaceControls_));
    fieldMenu_ = new QComboBox(replaceControls_);
    fieldMenu_->setFont(uiFont(12));
    fieldMenu_->setAccessibleName(QString::fromUtf8(names::replaceFieldMenu));
    // Reached with Tab, not taken by a click, as every drop-down of the window.
    fieldMenu_->setFocusPolicy(Qt::TabFocus);
    openOnReturn(fieldMenu_);
    // Read from the user's choice only: refilling and showing another selection's field change the
    // index too, and must never write the field that find and replace works on.
    connect(fieldMenu_, &QComboBox::activated, this, [this](int index) {
        // menuFields_ runs parallel to the items of the menu, so the index of an item is also the
        // index of its field.
        if (index < 0 || index >= int(menuFields_.size())) return;
        state_.replaceField = menuFields_[std::size_t(index)];
        requestSync_();
    });
    menuRow->addWidget(fieldMenu_);
    menuRow->addStretch(1);
    controls->addLayout(menuRow);
    // The inner handler copies the member pointer, since it runs long after this helper has
    // returned. One helper thus serves both needle and replacement, and the prompt doubles as the
    // accessible name.
    auto textField = [this](const char* prompt, std::string FileRenameState::*member) {
        const SurfaceLineEdit box = surfaceLineEdit(27, replaceControls_, 7, false);
        box.edit->setFont(uiFont(12));
        box.edit->setPlaceholderText(QString::fromUtf8(prompt));
        box.edit->setAccessibleName(QString::fromUtf8(prompt));
        connect(box.edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            state_.*member = text.toStdString();
            requestSync_();
        });
        return box;
    };
    const SurfaceLineEdit needle = textField(names::needleField, &FileRenameState::needle);
    needle_ = needle.edit;
    controls->addWidget(needle.surface);
    const SurfaceLineEdit replacement = textField(names::replacementField, &FileRenameState::replacement);
    replacement_ = replacement.edit;
    controls->addWidget(replacement.surface);
    replace_ = new QuenvaleButton(replaceTitle(0), replaceControls_);
    replace_->setEnabled(false);
    // The field is worked out again from the model's present selection, by the same
    // replaceFieldFor() that syncReplace() uses for the menu and the count. Note the order of the
    // arguments: the replacement comes before the needle.
    connect(replace_, &QAbstractButton::clicked, this, [this] {
        const UCSFileField field = replaceFieldFor(state_.replaceField, editableFields(model_.selectedForRenaming()));
        model_.editFileNames(field, state_.replacement, state_.needle);
    });
    controls->addWidget(replace_, 0, Qt::AlignLeft);
    replaceControls_->hide();
    columnLayout_->addWidget(replaceControls_);

    problem_ = plainLabel(QString(), 12, FontWeight::regular, column);
    problem_->setWordWrap(true);
    problem_->setAccessibleName(QString::fromUtf8(names::renameProblem));
    problem_->hide();
    columnLayout_->addWidget(problem_);

    // setWidget() takes ownership of the column, which was made without a parent, and switches its
    // background filling on. Switching it off therefore has to come after this call.
    scroll_->setWidget(column);
    // The scroll area would fill the column with the window colour: the pane's panel shows through.
    column->setAutoFillBackground(false);
    scroll_->hide();
    pane->addWidget(scroll_, 1);
}

// Child widgets are deleted in the QWidget destructor, when the members of this class are already
// gone, yet connections to this object last until the QObject destructor. A closed signal in
// between would run a handler that touches popup_.
RenameInspector::~RenameInspector() {
    // The popup is a child window of its button; it goes with the pane, quietly.
    if (popup_) popup_->disconnect(this);
}

// Gives null for a field that the last build did not include, and for any field before the first
// build. The pointer is good only until the next rebuild.
RenameFieldEditor* RenameInspector::editor(UCSFileField field) const {
    for (RenameFieldEditor* e : editors_) {
        if (e->field() == field) return e;
    }
    return nullptr;
}

// The count is set before the early return, so it is right for a selection that cannot be edited
// too. That return leaves the hidden controls as they were; if the same fields come back, the
// existing editors are used again.
void RenameInspector::sync(const RenameSnapshot& snapshot) {
    const Ink ink = snapshot.ink;
    sync::text(count_, QStringLiteral("已选 ") + QString::number(qulonglong(snapshot.selected.size())) + QStringLiteral(" 个"));
    sync::foreground(message_, inkColor(ink, palette::secondaryText));
    sync::foreground(caption_, inkColor(ink, palette::secondaryText));
    sync::foreground(problem_, inkColor(ink, palette::problem));

    const std::vector<UCSFileField>& fields = snapshot.fields;
    const bool editable = !fields.empty();
    sync::visible(messagePane_, !editable);
    sync::visible(scroll_, editable);
    if (!editable) {
        // Without fields there are two cases: nothing is selected, or the selected files offer no
        // fields to edit together.
        sync::text(message_, snapshot.selected.empty() ? noSelection : mixedSelection);
        return;
    }
    const bool plain = fields == std::vector<UCSFileField>{UCSFileField::stem};
    sync::text(caption_, plain ? plainCaption : ucsCaption);
    showMode(snapshot.state.replaceMode);

    // Rebuilt only for other fields: otherwise the focused field, its cursor and an input method's
    // composition in it stay as they are through every keystroke.
    if (builtFor_ != fields) buildEditors(fields);
    // The constructor makes no editorBox_, so the build above has to come before this line.
    sync::visible(editorBox_, !snapshot.state.replaceMode);
    sync::visible(replaceControls_, snapshot.state.replaceMode);
    // Only the face in view is refreshed. The other one catches up in the sync that shows it.
    if (snapshot.state.replaceMode) {
        syncReplace(snapshot);
    } else {
        for (RenameFieldEditor* e : editors_) e->showValue(commonValue(snapshot.selected, e->field()));
    }

    // Applies to both modes, as the label sits below the editors and the replace controls alike.
    // One problem is shown at a time.
    const std::optional<std::string> problem = firstProblem(snapshot.selected);
    sync::visible(problem_, problem.has_value());
    sync::text(problem_, problem ? fromUtf8(*problem) : QString());
}

// Returns early when the wanted segment is checked and the other is not, so an ordinary sync
// leaves the group alone. For replace mode that means segment 1 on and segment 0 off.
void RenameInspector::showMode(bool replace) {
    // The segments leave their state to their owner, so the group cannot uncheck the other one
    // itself: it is exclusive for assistive technology, and opened while the owner switches.
    if (mode_->segment(replace ? 1 : 0)->isChecked() && !mode_->segment(replace ? 0 : 1)->isChecked()) return;
    modeGroup_->setExclusive(false);
    mode_->select(replace ? 1 : 0);
    modeGroup_->setExclusive(true);
}

// The popup is closed first because its anchor, the category button, belongs to the box about to
// be discarded. The list of editors is emptied along with that box, since it holds bare pointers
// to the box's children.
void RenameInspector::buildEditors(const std::vector<UCSFileField>& fields) {
    closeCategoryPopup();
    discardLater(editorBox_);
    editors_.clear();
    editorBox_ = new QWidget(columnLayout_->parentWidget());
    auto* box = new QVBoxLayout(editorBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(11);
    for (UCSFileField field : fields) {
        auto* editor = new RenameFieldEditor(field, editorBox_);
        // The handlers capture the field by value, as the loop variable ends with each turn. They
        // pass the model a field and a value but no files.
        connect(editor, &RenameFieldEditor::edited, this,
                [this, field](const QString& text) { model_.editFileNames(field, text.toStdString()); });
        connect(editor, &RenameFieldEditor::clearRequested, this, [this, field] { model_.editFileNames(field, std::string()); });
        if (QAbstractButton* button = editor->categoryButton())
            connect(editor, &RenameFieldEditor::categoryRequested, this, [this, button] { openCategoryPopup(button); });
        box->addWidget(editor);
        editors_.push_back(editor);
    }
    // After the caption and the mode switch.
    columnLayout_->insertWidget(2, editorBox_);
    // Recorded so that the next sync with the same fields skips the rebuild.
    builtFor_ = fields;
}

// Expects at least one field, which the early return in sync() ensures. The shared state is only
// read here, so a replaceField that the present selection lacks is not overwritten.
void RenameInspector::syncReplace(const RenameSnapshot& snapshot) {
    const std::vector<UCSFileField>& fields = snapshot.fields;
    if (menuFields_ != fields) {
        const QSignalBlocker block(fieldMenu_);
        // Adding the first item to an empty combo box makes it current, so a refill ends at index
        // 0. If the field to show is the fourth, the comparison below then moves the menu to index
        // 3.
        fieldMenu_->clear();
        for (UCSFileField field : fields) fieldMenu_->addItem(fromUtf8(title(field)));
        menuFields_ = fields;
    }
    const UCSFileField field = replaceFieldFor(snapshot.state.replaceField, fields);
    // Relies on replaceFieldFor() giving one of these fields. For any other, the search would end
    // at the size of the list: 3 for three fields, whose valid indices are 0 to 2.
    const int index = int(std::find(fields.begin(), fields.end(), field) - fields.begin());
    if (fieldMenu_->currentIndex() != index) {
        const QSignalBlocker block(fieldMenu_);
        fieldMenu_->setCurrentIndex(index);
    }
    const std::size_t count = matchCount(snapshot.selected, field, snapshot.state.needle);
    sync::text(replace_, replaceTitle(count));
    // Replacing a text by itself would change nothing. With 4 matches and the same text in both
    // boxes, the title still counts 4 files but the button is off.
    sync::enabled(replace_, count > 0 && snapshot.state.needle != snapshot.state.replacement);
}

// Works as a toggle: a request while a popup is open closes it and opens no other.
void RenameInspector::openCategoryPopup(QAbstractButton* anchor) {
    if (popup_) {
        closeCategoryPopup();
        return;
    }
    // The popup opens with the category the selected files share, or with an empty ID when they
    // differ.
    const QString selected =
        fromUtf8(commonValue(model_.selectedForRenaming(), UCSFileField::categoryID).value_or(std::string()));
    auto* popup = new CategoryPopup(
        catalogue_, selected,
        [this](const UCSCategory& row) {
            // The edit comes before the close, while the popup that supplied the row is still
            // open. Should the edit already have led to a rebuild that closed the popup, the
            // second close finds popup_ empty and does nothing.
            model_.editFileNames(UCSFileField::categoryID, row.id);
            closeCategoryPopup();
        },
        anchor);
    // Connected before the popup is shown, so that no close is missed. The comparison keeps a late
    // signal from an earlier popup from clearing the pointer to a newer one.
    connect(popup, &CategoryPopup::closed, this, [this, popup] {
        if (popup_ == popup) popup_.clear();
    });
    popup_ = popup;
    popup->showBesideAnchor();
}

// May be called with no popup open. The pointer is cleared at once, because a popup that is hidden
// but not yet deleted would make the next openCategoryPopup() close it again instead of opening a
// new one.
void RenameInspector::closeCategoryPopup() {
    // Hidden, never deleted here: this may run inside the chooser's own click.
    if (popup_) popup_->close();
    popup_.clear();
}

// Fills the whole pane. The viewport and the column leave their own backgrounds unfilled, so this
// colour is also what lies behind the scrolled controls.
void RenameInspector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::panel));
}

}  // namespace quenvale
