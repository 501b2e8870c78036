/*
 * Collects a name and two choices and hands them, with the current naming fields, to the workspace
 * model as a new preset. The save button and the Return key both end in save(), the one place that
 * writes to the model. A name is checked twice: syncSave() disables saving while it is blank, and
 * the model may refuse it by throwing, which shows the reason and leaves the dialog open.
 */
#include "Quenvale/naming/PresetEditor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingNames.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

PresetEditor::PresetEditor(WorkspaceModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("存为命名预设"));
    setWindowModality(Qt::WindowModal);
    setFont(uiFont(13));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    // The dialog is as wide as the design says and as high as its content.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // 350 - 2 * 18 = 314 for the content; with the margins on both sides the dialog comes to 350.
    // The strut is needed because the fixed size constraint takes the width from the layout alone.
    column->addStrut(dialogWidth - 2 * 18);

    auto* title = new QLabel(QStringLiteral("存为命名预设"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(uiFont(17, FontWeight::semibold));
    column->addWidget(title);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(5);
    auto* caption = new QLabel(QStringLiteral("预设名称"), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(uiFont(12, FontWeight::medium));
    nameBlock->addWidget(caption);
    const SurfaceLineEdit field = surfaceLineEdit(29, this);
    name_ = field.edit;
    name_->setPlaceholderText(QStringLiteral("例如 城市环境外录"));
    name_->setAccessibleName(QString::fromUtf8(names::presetName));
    nameBlock->addWidget(field.surface);
    column->addLayout(nameBlock);

    includeFXName_ = new QCheckBox(QStringLiteral("包含当前声音名称（FXName）"), this);
    column->addWidget(includeFXName_);
    asDefault_ = new QCheckBox(QStringLiteral("自动用于新导入的录音"), this);
    // On when new imports would otherwise get no preset: also when the stored default names a
    // preset that is gone.
    asDefault_->setChecked(!model_.presetLibrary().defaultPreset().has_value());
    column->addWidget(asDefault_);

    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setFont(uiFont(12));
    problem_->setWordWrap(true);
    // Takes no room until a save is refused; the size constraint then lets the dialog grow by its
    // height.
    problem_->hide();
    column->addWidget(problem_);

    column->addWidget(new Rule(false, this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QuenvaleButton(QStringLiteral("取消"), this);
    buttons->addWidget(cancel_);
    save_ = new QuenvaleButton(QStringLiteral("保存"), this);
    save_->setProminent(true);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save_, &QAbstractButton::clicked, this, &PresetEditor::save);
    connect(name_, &QLineEdit::textChanged, this, &PresetEditor::syncSave);
    // The field starts empty and has sent no change signal yet, so the first state of the button
    // is set by hand.
    syncSave();

    const Ink ink = inkOf(parent);
    sync::foreground(problem_, inkColor(ink, palette::problem));
}

// A name of spaces alone counts as empty. Only this test trims; save() passes the text as typed.
void PresetEditor::syncSave() { sync::enabled(save_, !text::trimmed(name_->text().toStdString()).empty()); }

void PresetEditor::save() {
    // Return comes here without going through the button, so its enabled state has to be checked
    // again.
    if (!save_->isEnabled()) return;
    // The selected recording's fields as they are now; seven empty fields without one.
    const UCSNaming fields = model_.naming();
    try {
        model_.addPreset(name_->text().toStdString(), fields, includeFXName_->isChecked(), asDefault_->isChecked());
    } catch (const std::exception& error) {
        // A further refusal replaces the earlier reason, and the early return skips accept(), so
        // all entries stay.
        problem_->setText(QString::fromStdString(describe(error)));
        problem_->show();
        return;
    }
    accept();
}

void PresetEditor::keyPressEvent(QKeyEvent* event) {
    // "保存" is the default action: Return saves while it is enabled and does nothing otherwise.
    if (isReturn(*event)) {
        // Taken even when save() then does nothing, so that QDialog does not handle the key too
        // and click a button of its own choice.
        event->accept();
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PresetEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown again, for example after its window was hidden. Only the first time
    // moves the focus to the name, so later the user's place is kept.
    if (shown_) return;
    shown_ = true;
    name_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quenvale
