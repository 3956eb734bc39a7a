#pragma once
// The language font: the system's default face, 12 pixels high, given to the text-bearing
// controls of a window (labels, group boxes, buttons, check and radio boxes, lists, one-line
// edits). Qt renders every script from Unicode, so the stored character set changes nothing.

class QWidget;

namespace halvoreen {

void ApplyLanguageFont(QWidget* window);

}  // namespace halvoreen
