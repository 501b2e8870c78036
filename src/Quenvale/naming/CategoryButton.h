#pragma once

#include <optional>

#include "Quenvale/look/KeyboardButton.h"
#include "QuenvaleCore/naming/UCSCategory.h"

namespace quenvale {

// The category row's button, 29 high on a surface that shows the focus ring while its popup is
// open: the chosen category's CatID in full, then its title cut to the room left, or the prompt
// while there is none; the magnifier at the trailing edge.
class CategoryButton : public KeyboardButton {
    Q_OBJECT
public:
    explicit CategoryButton(QWidget* parent = nullptr);

    const std::optional<UCSCategory>& category() const { return category_; }
    void setCategory(const std::optional<UCSCategory>& category);
    bool open() const { return open_; }
    void setOpen(bool open);
    // The texts as drawn: the CatID and the (possibly shortened) title, or the prompt alone.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int buttonHeight = 29;
    static constexpr int inset = 8;
    static constexpr int spacing = 6;
    inline static const QString prompt = QStringLiteral("搜索分类、关键词或 CatID");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QRectF id;
        QRectF title;
        QString titleText;
        QRectF symbol;
    };
    Layout layout() const;

    std::optional<UCSCategory> category_;
    bool open_ = false;
};

}  // namespace quenvale
