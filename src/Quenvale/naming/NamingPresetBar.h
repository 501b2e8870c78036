#pragma once

#include <optional>
#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "Quenvale/naming/PresetEditor.h"
#include "Quenvale/workspace/WorkspaceModel.h"

class QMenu;

namespace quenvale {

class QuenvaleButton;

// The preset the selected recording's fields match: the first of the library whose fields, with
// the recording's own sound name unless the preset carries one, equal the recording's naming.
// Without a recording, the library's default preset.
std::optional<NamingPreset> matchingPreset(const NamingPresetLibrary& library, const Recording* recording);

// The menu's label: the matching preset's name, else "选择预设" with presets and "暂无预设" without.
std::string presetMenuLabel(const NamingPresetLibrary& library, const Recording* recording);

// The control that opens the preset menu: its label, shortened in the middle, and a chevron on a
// surface 27 high. The label is drawn verbatim ("&" is no mnemonic). Tab reaches it; Return and
// Enter open the menu.
class PresetMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit PresetMenuButton(QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // The label as drawn at the present width.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int buttonHeight = 27;
    static constexpr int inset = 8;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelRect() const;
    QString label_;
};

// The naming inspector's row of presets, on the bar colour: the caption "命名预设", the preset menu
// (apply to the selected or every recording, the default preset of new imports, removal after a
// confirmation) and "存为预设…", which opens the preset editor.
class NamingPresetBar : public QWidget {
    Q_OBJECT
public:
    explicit NamingPresetBar(WorkspaceModel& model, QWidget* parent = nullptr);

    // `recording` is the selected recording, null without one.
    void sync(const Recording* recording);

    PresetMenuButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    QuenvaleButton* saveButton() const { return save_; }
    // The removal confirmation on screen, or null.
    QMessageBox* confirmation() const { return confirmation_.data(); }
    // The preset editor on screen, or null.
    PresetEditor* editor() const { return editor_.data(); }
    // The preset awaiting the removal confirmation.
    const std::optional<NamingPreset>& deletingPreset() const { return deletingPreset_; }
    bool savingPreset() const { return !editor_.isNull(); }

    // "移除「" + name + "」？"
    static QString removalTitle(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();
    void confirmRemoval(const NamingPreset& preset);
    void openEditor();

    WorkspaceModel& model_;
    PresetMenuButton* menuButton_;
    QMenu* menu_;
    QuenvaleButton* save_;
    QPointer<QMessageBox> confirmation_;
    QPointer<PresetEditor> editor_;
    std::optional<NamingPreset> deletingPreset_;
};

}  // namespace quenvale
