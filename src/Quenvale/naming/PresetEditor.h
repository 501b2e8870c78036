#pragma once

#include <QDialog>

#include "Quenvale/workspace/WorkspaceModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quenvale {

class QuenvaleButton;

// The window-modal dialog that saves the selected recording's naming fields as a new preset, 350
// wide: the preset's name, whether the sound name goes into it, whether new imports get it, and
// "保存" (also Return while it is enabled) or "取消" (also Escape). A refused save keeps the
// dialog open with the reason under the toggles; nothing reaches the model before "保存".
//
// Built anew for every opening.
class PresetEditor : public QDialog {
    Q_OBJECT
public:
    explicit PresetEditor(WorkspaceModel& model, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QCheckBox* includeFXName() const { return includeFXName_; }
    QCheckBox* asDefault() const { return asDefault_; }
    QLabel* problem() const { return problem_; }
    QuenvaleButton* saveButton() const { return save_; }
    QuenvaleButton* cancelButton() const { return cancel_; }

    static constexpr int dialogWidth = 350;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void save();
    void syncSave();

    WorkspaceModel& model_;
    QLineEdit* name_;
    QCheckBox* includeFXName_;
    QCheckBox* asDefault_;
    QLabel* problem_;
    QuenvaleButton* cancel_;
    QuenvaleButton* save_;
    bool shown_ = false;
};

}  // namespace quenvale
