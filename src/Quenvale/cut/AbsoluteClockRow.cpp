/*
 * Shows a recording's start and end time in a row and lets the user change the start in a popup.
 * Each sync copies the recording's state into the row, and the row's texts are worked out from
 * that copy through source(). The popup only emits signals; the row keeps the draft and the last
 * problem, has clockApply judge the draft, and sends an accepted start to the model. Hiding the
 * popup, by whatever route, ends in editorHidden, which discards it, so each opening starts with a
 * new one.
 */
#include "Quenvale/cut/AbsoluteClockRow.h"

#include <cmath>

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

QLabel* plainLabel(const QString& content, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(content, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

}  // namespace

// ----- The editor

// "恢复原始": a plain text button in the editor's text colour.
class ClockEditor::TextButton : public KeyboardButton {
public:
    TextButton(const QString& label, QWidget* parent) : KeyboardButton(parent, FocusBorderShape::around) {
        setText(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Rounded up so the text is not cut: an advance of 47.2 gives 48, plus 4 makes 52.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 4, QuenvaleButton::buttonHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Declared before the painter, so it is destroyed after it, when the drawing has ended.
        DisabledFade fade(this);
        QPainter painter(fade.device());
        painter.setPen(inkColor(inkOf(this), isDown() ? palette::secondaryText : palette::text));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

ClockEditor::ClockEditor(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setAccessibleName(QString::fromUtf8(accessible::clockEditor));
    setFixedWidth(editorWidth);
    setFont(uiFont(12));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 13, 13, 13);
    column->setSpacing(10);

    column->addWidget(plainLabel(title, this, uiFont(14, FontWeight::semibold)));

    surface_ = new QuenvaleSurface(this);
    auto* inset = new QVBoxLayout(surface_);
    inset->setContentsMargins(6, 6, 6, 6);
    field_ = new QLineEdit(surface_);
    field_->setAccessibleName(QString::fromUtf8(accessible::clockField));
    field_->setPlaceholderText(placeholder);
    field_->setFrame(false);
    field_->setFont(uiFont(12));
    QPalette clear = field_->palette();
    // Set in all three groups, or the field would paint its own background over the surface as
    // soon as the window turns inactive or the field is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        clear.setColor(g, QPalette::Base, Qt::transparent);
    field_->setPalette(clear);
    // Focus events go to the field, but the surface around it shows the focus; the filter carries
    // them over.
    field_->installEventFilter(this);
    inset->addWidget(field_);
    column->addWidget(surface_);
    // textEdited fires for the user's changes only, so showDraft can set the text without the row
    // hearing it back as typing.
    connect(field_, &QLineEdit::textEdited, this, &ClockEditor::edited);
    // Return and the apply button emit the same signal, so both take the same path through the
    // row.
    connect(field_, &QLineEdit::returnPressed, this, &ClockEditor::applyAsked);

    status_ = plainLabel(QString(), this, uiFont(12));
    status_->setAccessibleName(QString::fromUtf8(accessible::clockStatus));
    status_->setWordWrap(true);
    column->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    restore_ = new TextButton(QStringLiteral("恢复原始"), this);
    buttons->addWidget(restore_);
    buttons->addStretch(1);
    cancel_ = new QuenvaleButton(QStringLiteral("取消"), this);
    buttons->addWidget(cancel_);
    apply_ = new QuenvaleButton(QStringLiteral("应用"), this);
    apply_->setProminent(true);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    connect(restore_, &QAbstractButton::clicked, this, &ClockEditor::restoreAsked);
    connect(cancel_, &QAbstractButton::clicked, this, &ClockEditor::cancelAsked);
    connect(apply_, &QAbstractButton::clicked, this, &ClockEditor::applyAsked);
}

QAbstractButton* ClockEditor::restoreButton() const { return restore_; }

void ClockEditor::showDraft(const QString& draft) {
    // setText moves the caret to the end and drops the selection, so an equal text is left alone.
    if (field_->text() != draft) field_->setText(draft);
}

void ClockEditor::showStatus(const ClockStatusLine& line) {
    const Ink ink = inkOf(this);
    sync::text(status_, fromStd(line.text));
    sync::foreground(status_, inkColor(ink, line.kind == ClockStatusLine::Kind::problem ? palette::problem : palette::text));
}

void ClockEditor::showRestore(bool shown) { sync::visible(restore_, shown); }

void ClockEditor::recolour() {
    const Ink ink = inkOf(this);
    sync::background(this, inkColor(ink, palette::background));
    sync::foreground(this, inkColor(ink, palette::text));
}

void ClockEditor::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    recolour();
    // The caret is in the field at once.
    field_->setFocus(Qt::PopupFocusReason);
}

void ClockEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Popups also close by themselves, on Escape or a click outside; emitting here reports those
    // cases along with an explicit hide.
    Q_EMIT hidden();
}

// Only watches: the event goes on to the base class, so the field still handles its own focus.
bool ClockEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) surface_->setFocused(true);
        if (event->type() == QEvent::FocusOut) surface_->setFocused(false);
    }
    return QFrame::eventFilter(watched, event);
}

// ----- The row

// The start on a surface, inset 6, 21 high, in the text colour; its whole rectangle takes clicks.
class AbsoluteClockRow::TimeButton : public KeyboardButton {
public:
    explicit TimeButton(QWidget* parent) : KeyboardButton(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(uiFont(11));
        setToolTip(buttonHelp);
        setAccessibleName(QString::fromUtf8(accessible::clockButton));
    }
    // The size hint depends on the text, so a new label needs updateGeometry for the layout to
    // resize the button, besides the repaint.
    void setLabel(const QString& label) {
        if (text() == label) return;
        setText(label);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        // The 12 is the inset of 6 on each side that paintEvent takes off again: an advance of
        // 58.3 gives 59 + 12 = 71.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 12, buttonHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int buttonHeight = 21;

protected:
    void paintEvent(QPaintEvent*) override {
        const Ink ink = inkOf(this);
        DisabledFade fade(this);
        QPainter painter(fade.device());
        const QRectF area(rect());
        paintSurfaceFill(painter, area, ink, std::nullopt);
        painter.setPen(inkColor(ink, palette::text));
        painter.drawText(area.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
        paintSurfaceBorder(painter, area, ink, false);
    }
};

AbsoluteClockRow::AbsoluteClockRow(WorkspaceModel& model, QWidget* parent) : CutPaneView(model, accessible::clockRow, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QFont font = uiFont(11);
    setFont(font);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label_ = plainLabel(QString(), this, font);
    row->addWidget(label_);
    button_ = new TimeButton(this);
    connect(button_, &QAbstractButton::clicked, this, &AbsoluteClockRow::openEditor);
    row->addWidget(button_);
    endCaption_ = plainLabel(endCaption, this, font);
    endCaption_->setContentsMargins(5, 0, 0, 0);
    row->addWidget(endCaption_);
    end_ = plainLabel(QString(), this, font);
    end_->setAccessibleName(QString::fromUtf8(accessible::clockEnd));
    row->addWidget(end_);
    badge_ = plainLabel(changedBadge, this, font);
    row->addWidget(badge_);
    row->addStretch(1);
}

AbsoluteClockRow::~AbsoluteClockRow() = default;

QAbstractButton* AbsoluteClockRow::timeButton() const { return button_; }

// Dereferences wave_, so it needs an earlier sync. The user actions return early without one, and
// showStatus needs an editor, which openEditor creates only once wave_ is set.
ClockSource AbsoluteClockRow::source() const { return ClockSource{*wave_, startOverride_, cutByHand_}; }

void AbsoluteClockRow::sync(const CutPaneUpdate& update) {
    const Recording& recording = update.recording;
    // Compared before wave_ is overwritten below, as the old address is the only sign that the
    // recording changed. On the first sync there is nothing to close.
    if (wave_ && wave_->url.native() != recording.wave.url.native()) {
        // Another recording: what was typed for this one goes.
        closeEditor();
        draft_.clear();
        problem_.reset();
    }
    // The stored copy is replaced only when it no longer describes the same opened file; the
    // hand-set start and the cut flag are refreshed on every sync.
    if (!wave_ || !sameOpenedFile(*wave_, recording.wave)) wave_ = recording.wave;
    const ClockSource now = ClockSource::of(recording);
    startOverride_ = now.startOverride;
    cutByHand_ = now.cutByHand;

    const ClockRowTexts texts = clockRowTexts(source());
    sync::text(label_, fromStd(clockRowLabel(source())));
    button_->setLabel(fromStd(texts.start));
    // Without an end time the caption disappears and the end label carries the no-reference text
    // instead.
    sync::visible(endCaption_, texts.end.has_value());
    sync::text(end_, texts.end ? fromStd(*texts.end) : QString::fromUtf8(clockNoReferenceText));
    sync::visible(badge_, texts.changed);

    const QColor secondary = inkColor(update.ink, palette::secondaryText);
    for (QLabel* label : {label_, endCaption_, end_}) sync::foreground(label, secondary);
    sync::foreground(badge_, inkColor(update.ink, palette::accent));

    // Null here if the recording just changed, since closing a visible editor clears the pointer
    // at once. Otherwise the open editor gets the new colours and state, while the typed draft is
    // left as it is.
    if (editor_) {
        editor_->recolour();
        editor_->showRestore(startOverride_.has_value());
        showStatus();
    }
}

void AbsoluteClockRow::openEditor() {
    if (!wave_) return;
    // Draft and problem start afresh from the current state, so nothing from an earlier, cancelled
    // edit reappears.
    draft_ = clockEditorDraft(source());
    problem_.reset();
    editing_ = true;
    if (!editor_) {
        editor_ = new ClockEditor(this);
        connect(editor_, &ClockEditor::edited, this, [this](const QString& typed) {
            draft_ = typed.toStdString();
            showStatus();
        });
        connect(editor_, &ClockEditor::applyAsked, this, &AbsoluteClockRow::apply);
        connect(editor_, &ClockEditor::restoreAsked, this, &AbsoluteClockRow::restore);
        connect(editor_, &ClockEditor::cancelAsked, this, &AbsoluteClockRow::closeEditor);
        connect(editor_, &ClockEditor::hidden, this, &AbsoluteClockRow::editorHidden);
    }
    editor_->showDraft(fromStd(draft_));
    editor_->showRestore(startOverride_.has_value());
    // The status text goes in before placing, because its wrapped height is part of the size that
    // place measures; placing before show lets the popup appear where it belongs.
    showStatus();
    place(editor_);
    editor_->show();
}

// Centres the popup under the button with a gap of 4, then pushes it back onto the screen. With
// the button's centre at x = 100 and a width of 263, the left edge would be 100 - 131 = -31; on a
// screen starting at 0 it becomes 0.
void AbsoluteClockRow::place(ClockEditor* editor) {
    editor->adjustSize();
    const QPoint under = button_->mapToGlobal(QPoint(button_->width() / 2, button_->height() + 4));
    QPoint at(under.x() - editor->width() / 2, under.y());
    if (const QScreen* screen = button_->screen()) {
        const QRect room = screen->availableGeometry();
        // std::clamp requires a lower bound no greater than the upper one. The inner max keeps
        // that true on a screen smaller than the editor, which then sits at the left or top edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - editor->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - editor->height())));
    }
    editor->move(at);
}

// Hiding runs editorHidden before this returns, so editor_ is already null afterwards. With no
// visible editor only the flag is reset, which makes repeated calls harmless.
void AbsoluteClockRow::closeEditor() {
    editing_ = false;
    if (editor_ && editor_->isVisible()) editor_->hide();
}

void AbsoluteClockRow::editorHidden() {
    // However it closed (applied, cancelled, Escape, a click outside, another recording).
    editing_ = false;
    if (!editor_) return;
    // Later: this runs inside the editor's own hide.
    editor_->deleteLater();
    // deleteLater leaves the object alive until the event loop runs; clearing the pointer now
    // makes an openEditor in between build a new editor instead of reusing the dying one.
    editor_.clear();
}

void AbsoluteClockRow::showStatus() {
    if (!editor_) return;
    editor_->showStatus(clockStatusLine(problem_, draft_, source()));
    // A message of two lines makes the open editor taller, never clipped.
    if (editor_->isVisible()) place(editor_);
}

// Three outcomes: a refused draft keeps the editor open with its message, an unchanged one closes
// without touching the model, and a new start goes to the model.
void AbsoluteClockRow::apply() {
    if (!wave_) return;
    const ClockApply outcome = clockApply(draft_, source());
    if (const auto* refused = std::get_if<ClockApplyProblem>(&outcome)) {
        problem_ = refused->message;
        showStatus();
        return;
    }
    if (std::holds_alternative<ClockApplyUnchanged>(outcome)) {
        closeEditor();
        return;
    }
    try {
        // The editor closes only after setStart returns. If it throws, the popup stays open with
        // the draft and shows the error.
        model_.setStart(std::get<ClockApplyStart>(outcome).start, wave_->url);
        closeEditor();
    } catch (const std::exception& error) {
        problem_ = describe(error);
        showStatus();
    }
}

void AbsoluteClockRow::restore() {
    if (!wave_) return;
    try {
        // An empty start asks the model to drop the one set by hand; a failure is shown in the
        // editor just as in apply.
        model_.setStart(std::nullopt, wave_->url);
        closeEditor();
    } catch (const std::exception& error) {
        problem_ = describe(error);
        showStatus();
    }
}

void AbsoluteClockRow::hideEvent(QHideEvent* event) {
    CutPaneView::hideEvent(event);
    // The popup is a window of its own, so hiding the row would not hide it.
    closeEditor();
}

}  // namespace quenvale
