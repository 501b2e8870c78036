#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/FileRenameWorkspace.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quenvale {

class FieldCaption;
class QuenvaleButton;
class SegmentedSwitch;

// One field of the selected files' names: its title and code, for the CatID the button that opens
// the category chooser, and a text field showing the value all selected files share (empty, with
// the prompt "多个值", when they differ). Its context menu holds one item, which clears the field.
class RenameFieldEditor : public QWidget {
    Q_OBJECT
public:
    RenameFieldEditor(UCSFileField field, QWidget* parent = nullptr);

    UCSFileField field() const { return field_; }
    QLineEdit* edit() const { return edit_; }
    FieldCaption* caption() const { return caption_; }
    // The "选分类…" button of the CatID; null for the other fields.
    QAbstractButton* categoryButton() const { return categoryButton_; }
    // Shows the shared value, or none when the values differ. Leaves the field alone when it shows
    // that text already, so that the cursor stays and an input method's composition goes on.
    void showValue(const std::optional<std::string>& common);

    static constexpr int fieldHeight = 26;
    inline static const QString clearTitle = QStringLiteral("清空所选文件的这个字段");
    inline static const QString emptyPrompt = QStringLiteral("空");
    inline static const QString mixedPrompt = QStringLiteral("多个值");
    inline static const QString chooseCategoryTitle = QStringLiteral("选分类…");

Q_SIGNALS:
    void edited(const QString& text);
    void clearRequested();
    void categoryRequested();

private:
    void showMenu(const QPoint& at);

    UCSFileField field_;
    FieldCaption* caption_;
    QAbstractButton* categoryButton_ = nullptr;
    QLineEdit* edit_;
};

// The rename workspace's right-hand pane: how many files are selected, and either why nothing can
// be edited or the selection's name fields, edited one field for all at once or by find and
// replace, followed by the first problem of the selected files' new names.
class RenameInspector : public QWidget {
    Q_OBJECT
public:
    RenameInspector(WorkspaceModel& model, const UCSCatalogue& catalogue, FileRenameState& state,
                    std::function<void()> requestSync, QWidget* parent = nullptr);
    ~RenameInspector() override;

    void sync(const RenameSnapshot& snapshot);

    QLabel* selectedCount() const { return count_; }
    QLabel* message() const { return message_; }
    QScrollArea* scroll() const { return scroll_; }
    QLabel* caption() const { return caption_; }
    SegmentedSwitch* modeSwitch() const { return mode_; }
    QButtonGroup* modeGroup() const { return modeGroup_; }
    // The editors shown for the selection, in field order (kept while the selection's fields stay).
    const std::vector<RenameFieldEditor*>& editors() const { return editors_; }
    RenameFieldEditor* editor(UCSFileField field) const;
    QWidget* replaceControls() const { return replaceControls_; }
    QComboBox* replaceFieldMenu() const { return fieldMenu_; }
    QLineEdit* needle() const { return needle_; }
    QLineEdit* replacement() const { return replacement_; }
    QuenvaleButton* replaceButton() const { return replace_; }
    QLabel* problem() const { return problem_; }
    // The category chooser on screen, or null.
    CategoryPopup* categoryPopup() const { return popup_.data(); }

    inline static const QString noSelection = QStringLiteral("选择一条或多条录音");
    inline static const QString mixedSelection = QStringLiteral("所选文件混合了 UCS 和普通名称，请分别选择。");
    inline static const QString plainCaption = QStringLiteral("普通文件名 · 保留原扩展名");
    inline static const QString ucsCaption = QStringLiteral("已识别 UCS 字段");
    // "更新 " + count + " 个文件的预览"
    static QString replaceTitle(std::size_t count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMode(bool replace);
    void buildEditors(const std::vector<UCSFileField>& fields);
    void openCategoryPopup(QAbstractButton* anchor);
    void closeCategoryPopup();
    void syncReplace(const RenameSnapshot& snapshot);

    WorkspaceModel& model_;
    const UCSCatalogue& catalogue_;
    FileRenameState& state_;
    std::function<void()> requestSync_;

    QLabel* count_;
    QWidget* messagePane_;
    QLabel* message_;
    QScrollArea* scroll_;
    QVBoxLayout* columnLayout_;
    QLabel* caption_;
    SegmentedSwitch* mode_;
    QButtonGroup* modeGroup_;
    QWidget* editorBox_ = nullptr;
    std::vector<RenameFieldEditor*> editors_;
    std::optional<std::vector<UCSFileField>> builtFor_;
    QWidget* replaceControls_;
    QComboBox* fieldMenu_;
    std::vector<UCSFileField> menuFields_;
    QLineEdit* needle_;
    QLineEdit* replacement_;
    QuenvaleButton* replace_;
    QLabel* problem_;
    QPointer<CategoryPopup> popup_;
};

}  // namespace quenvale
