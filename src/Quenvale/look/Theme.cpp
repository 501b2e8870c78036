#include "Quenvale/look/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include "Quenvale/look/DisabledFade.h"

namespace quenvale {

namespace {

// The theme of a context, as a dynamic property of the context widget.
constexpr const char* inkProperty = "quenvaleInk";
// Marks the windows whose palette was given by their context, so that a theme change reaches them.
constexpr const char* adoptedProperty = "quenvaleAdoptedInk";

void setGroup(QPalette& p, QPalette::ColorGroup group, Ink ink) {
    const QColor text = inkColor(ink, palette::text);
    const QColor surface = inkColor(ink, palette::surface);
    p.setColor(group, QPalette::Window, inkColor(ink, palette::background));
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, surface);
    p.setColor(group, QPalette::AlternateBase, inkColor(ink, palette::inset));
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::PlaceholderText, inkColor(ink, palette::mutedText));
    p.setColor(group, QPalette::Button, surface);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::Highlight, inkColor(ink, palette::accent));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::Link, inkColor(ink, palette::accent));
    p.setColor(group, QPalette::LinkVisited, inkColor(ink, palette::accent));
    p.setColor(group, QPalette::ToolTipBase, surface);
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::Light, surface.lighter(110));
    p.setColor(group, QPalette::Midlight, inkColor(ink, palette::inset));
    p.setColor(group, QPalette::Mid, inkColor(ink, palette::rule));
    p.setColor(group, QPalette::Dark, inkColor(ink, palette::border));
    p.setColor(group, QPalette::Shadow, inkColor(ink, palette::secondaryText));
}

// The Disabled group of Qt's own controls follows the window's one rule for disabled controls
// (DisabledFade): every colour a control draws with is its Active colour at disabledOpacity, so that
// its text, fill and lines fade over what lies behind it. The window colour, what the faded controls
// lie on, and the tooltip's stay whole.
void fadeDisabledGroup(QPalette& p) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        QColor colour = p.color(QPalette::Active, role);
        if (role != QPalette::Window && role != QPalette::ToolTipBase && role != QPalette::ToolTipText)
            colour.setAlphaF(colour.alphaF() * float(disabledOpacity));
        p.setColor(QPalette::Disabled, role, colour);
    }
}

}  // namespace

QColor rgbColor(std::uint32_t rgb) {
    // Each shift brings one byte down: 0x3C3E3A gives 60, 62 and 58.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor inkColor(Ink ink, const InkColor& color) { return rgbColor(color.of(ink)); }

QColor inkColor(Ink ink, std::uint32_t live, std::uint32_t feishu, std::uint32_t wechat) {
    return rgbColor(color(ink, live, feishu, wechat));
}

QPalette inkPalette(Ink ink) {
    QPalette p;
    setGroup(p, QPalette::Active, ink);
    setGroup(p, QPalette::Inactive, ink);
    fadeDisabledGroup(p);
    return p;
}

QPalette darkControlPalette() {
    QPalette p;
    const QColor light = rgbColor(0xF1EFE8);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, rgbColor(0x3C3E3A));
        p.setColor(group, QPalette::WindowText, light);
        p.setColor(group, QPalette::Base, rgbColor(0x3C3E3A));
        p.setColor(group, QPalette::AlternateBase, rgbColor(0x464843));
        p.setColor(group, QPalette::Text, light);
        p.setColor(group, QPalette::PlaceholderText, rgbColor(0xA7A59E));
        p.setColor(group, QPalette::Button, rgbColor(0x656862));
        p.setColor(group, QPalette::ButtonText, light);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, rgbColor(palette::accent.live));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Light, rgbColor(0x7A7D76));
        p.setColor(group, QPalette::Midlight, rgbColor(0x6E716A));
        p.setColor(group, QPalette::Mid, rgbColor(0x4A4C47));
        p.setColor(group, QPalette::Dark, rgbColor(0x2E302C));
        p.setColor(group, QPalette::Shadow, rgbColor(0x1E1F1C));
    }
    fadeDisabledGroup(p);
    return p;
}

Ink inkOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Stops at the first context, so an inner one wins over an outer one.
        const QVariant value = w->property(inkProperty);
        if (value.isValid()) return static_cast<Ink>(value.toInt());
    }
    return defaultInk;
}

void applyInk(QWidget* context, Ink ink) {
    const QVariant value = context->property(inkProperty);
    if (value.isValid() && static_cast<Ink>(value.toInt()) == ink) return;
    context->setProperty(inkProperty, static_cast<int>(ink));
    const QPalette palette = inkPalette(ink);
    context->setPalette(palette);
    // Tooltips are windows of their own that Qt colours from one palette for the whole process.
    QToolTip::setPalette(palette);
    // Windows do not inherit their parent's palette: those made before, and those that took the
    // previous theme, take this one.
    const auto children = context->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->isWindow()) adoptInk(child);
    }
}

void adoptInk(QWidget* window) {
    if (!window->isWindow() || !window->parentWidget()) return;
    // Qt gives a combo box's list the palette of a menu without a parent (the application's, which
    // is the live theme's), again whenever the combo box's own palette changes: that is no owner's
    // choice, and the list takes the theme like any menu of the window.
    const bool comboList = qobject_cast<const QComboBox*>(window->parentWidget()) != nullptr;
    if (window->testAttribute(Qt::WA_SetPalette) && !window->property(adoptedProperty).toBool() && !comboList) return;
    const QWidget* parent = window->parentWidget();
    bool inContext = false;
    for (const QWidget* w = parent; w; w = w->parentWidget()) inContext = inContext || w->property(inkProperty).isValid();
    if (!inContext) return;
    window->setProperty(adoptedProperty, true);
    const QPalette palette = inkPalette(inkOf(parent));
    window->setPalette(palette);
    // The list's rows resolve the palette they inherit against the application's menu palette, so
    // an inherited colour would be the live theme's again: the list holds the theme's own.
    if (comboList) {
        for (QAbstractItemView* list : window->findChildren<QAbstractItemView*>()) list->setPalette(palette);
    }
}

}  // namespace quenvale
