#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include <QPointer>

#include "Quenvale/look/Pane.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "QuenvaleCore/naming/UCSCategory.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenvale {

class CategoryButton;
class DisclosureButton;
class NameField;
class NamePreviewPlaceholder;
class NamingPresetBar;
class QuenvaleButton;
class SegmentNamePreview;

// The catalogue row whose CatID is exactly `categoryID` (letter case included), if any.
std::optional<UCSCategory> categoryOf(const UCSCatalogue& catalogue, const std::string& categoryID);

// The cut workflow's right-hand pane: the seven UCS naming fields of the selected recording, each
// keystroke and each category choice written into the model at once; the preset bar; the copy of
// the fields to every other recording; and at its foot the current segment's output name. It
// keeps no naming of its own, only whether the category popup is open.
class NamingInspector : public Pane {
    Q_OBJECT
public:
    // The typed fields, in the order they stand.
    enum class Field { fxName, creatorID, sourceID, userCategory, vendorCategory, userData };

    NamingInspector(WorkspaceModel& model, const UCSCatalogue& catalogue, QWidget* parent = nullptr);
    ~NamingInspector() override;

    void sync(const PaneUpdate& update) override;

    NameField* field(Field field) const { return fields_[std::size_t(field)]; }
    CategoryButton* categoryButton() const { return categoryButton_; }
    // The category popup on screen, or null.
    CategoryPopup* categoryPopup() const { return popup_.data(); }
    bool choosingCategory() const { return !popup_.isNull(); }
    QWidget* fieldColumn() const { return column_; }
    DisclosureButton* disclosure() const { return disclosure_; }
    QWidget* moreFields() const { return more_; }
    QuenvaleButton* copyButton() const { return copy_; }
    NamingPresetBar* presetBar() const { return presetBar_; }
    // The preview of the current segment, or null while the placeholder stands in its place.
    SegmentNamePreview* preview() const { return preview_; }
    NamePreviewPlaceholder* placeholder() const { return placeholder_; }

    static constexpr int columnInset = 13;
    static constexpr int columnSpacing = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleCategoryPopup();
    void closeCategoryPopup();
    void choose(const UCSCategory& row);
    void edited(Field field, const QString& text);
    void syncPreview(const PaneUpdate& update);

    const UCSCatalogue& catalogue_;
    NamingPresetBar* presetBar_;
    QScrollArea* scroll_;
    QWidget* column_;
    CategoryButton* categoryButton_;
    std::array<NameField*, 6> fields_{};
    DisclosureButton* disclosure_;
    QWidget* more_;
    QuenvaleButton* copy_;
    QVBoxLayout* foot_;
    SegmentNamePreview* preview_ = nullptr;
    NamePreviewPlaceholder* placeholder_ = nullptr;
    QPointer<CategoryPopup> popup_;
    // The selected recording's file at the last sync: another one closes the category popup.
    std::optional<std::filesystem::path> shownRecording_;
};

}  // namespace quenvale
