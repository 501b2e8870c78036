#pragma once

class QWidget;

namespace quenvale {

// Where the focus border of a control lies.
enum class FocusBorderShape {
    // On the edge of the control's surface, with the theme's corner radius (buttons).
    surface,
    // The same on a control whose fill can be as dark as the accent (a selected switch segment and
    // the play button in the emphasis colour, a drop-down on the live theme's dark header): a white
    // line inside the accent keeps the border plain to see there.
    darkSurface,
    // On the edge of the control, square (lists and tables).
    rectangle,
    // A little outside a control drawn without a surface (a text or symbol button).
    around,
};

// The theme's focus border, the accent at 1.5 inside the shape, drawn over `control` while it has
// the keyboard focus. One border serves the whole application: it lies over whichever marked control
// has the focus and lets every click through. Text fields show their focus on their own surface
// and are not marked.
void showFocusBorder(QWidget* control, FocusBorderShape shape);

// The control the focus border lies over now, or null.
QWidget* focusBorderControl();

}  // namespace quenvale
