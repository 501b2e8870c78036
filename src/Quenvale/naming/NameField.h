#pragma once

#include <QLabel>
#include <QWidget>

class QLineEdit;

namespace quenvale {

class QuenvaleSurface;

// The caption of a naming field: its Chinese title at 13 semibold in the text colour, then 7 apart
// its UCS code at 10.5 in the muted colour (other sizes when given), both on one baseline and shown
// verbatim. One label for both, so that assistive technology reads them together.
class FieldCaption : public QLabel {
    Q_OBJECT
public:
    FieldCaption(const QString& title, const QString& field, QWidget* parent = nullptr, double titleSize = 13,
                 double fieldSize = 10.5);

    const QString& title() const { return title_; }
    const QString& field() const { return field_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int spacing = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString field_;
    QFont titleFont_;
    QFont fieldFont_;
};

// One typed naming field: its caption over a single-line field without a border of its own, on a
// surface 29 high that shows the focus. The field's accessible name is its title.
class NameField : public QWidget {
    Q_OBJECT
public:
    NameField(const QString& title, const QString& field, const QString& prompt, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    FieldCaption* caption() const { return caption_; }
    QuenvaleSurface* surface() const { return surface_; }
    // Shows the model's value, leaving the field alone when it already shows it: setting an equal
    // text would move the cursor and end an input method's composition.
    void showValue(const QString& value);

    static constexpr int fieldHeight = 29;

private:
    FieldCaption* caption_;
    QuenvaleSurface* surface_;
    QLineEdit* edit_;
};

}  // namespace quenvale
