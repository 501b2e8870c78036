#pragma once

#include <cstdint>

#include <QColor>
#include <QPalette>

#include "Quenvale/look/InkPalette.h"

class QWidget;

namespace quenvale {

// An opaque sRGB colour from 0xRRGGBB.
QColor rgbColor(std::uint32_t rgb);
// The theme's value of a themed colour.
QColor inkColor(Ink ink, const InkColor& color);
QColor inkColor(Ink ink, std::uint32_t live, std::uint32_t feishu, std::uint32_t wechat);

// The widget palette of a theme. The Inactive group equals the Active one (a window in the background
// keeps its colours), and the Disabled group is the Active one faded by the rule of DisabledFade.
QPalette inkPalette(Ink ink);

// The dark palette of a standard control that sits on the dark header bar of the live theme.
QPalette darkControlPalette();

// The theme a widget draws in: that of the nearest theme context among the widget and its parents
// (popups and dialogs included, through their parent), or Ink::live outside every context.
Ink inkOf(const QWidget* widget);

// Makes `context` (the main window) a theme context drawing in `ink`: the window and the popups and
// dialogs parented under it take the theme's palette, and so do tooltips. Quiet when nothing changes.
void applyInk(QWidget* context, Ink ink);

// Gives a window-type widget parented under a theme context (a menu, a dialog, a combo box's list)
// the context's palette, unless its owner chose a palette for it. Called when such a widget is
// polished and whenever it is shown, since Qt sets a combo box's list a palette of its own again.
void adoptInk(QWidget* window);

}  // namespace quenvale
