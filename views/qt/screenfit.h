#pragma once
// Keeping windows on the screen: a stored or designed size and place is cut to the screen's
// available area, and a dialog whose controls need more height than the screen has scrolls
// them, so that its buttons stay in reach.

#include <QRect>

class QDialog;
class QWidget;

namespace halvoreen {

// wanted cut to available: no larger than it, moved inside it.
QRect FitRect(const QRect& wanted, const QRect& available);
// The available area of the screen under the widget's centre (else the primary screen's); an
// empty rectangle without a screen.
QRect AvailableArea(const QWidget* widget);
// Moves and resizes a top-level window into the available area of its screen.
void KeepOnScreen(QWidget* window);
// A dialog of fixed size: content (a child in its top layout) goes into a scroll area when the
// dialog would not fit, then the dialog is fixed at the size that fits and centred.
void FitDialog(QDialog* dialog, QWidget* content);

}  // namespace halvoreen
