#pragma once
// The message box through which the job dialogs report invalid input ("Bad target URL",
// "Duplicate URL"). Modal; the dialog stays open behind it. Tests put a hook in its place.

#include <QString>
#include <functional>

class QWidget;

namespace halvoreen {

using DialogMessageHook =
    std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

// When set, called instead of showing the box.
DialogMessageHook& DialogMessageBoxHook();

void ShowDialogError(QWidget* parent, const QString& caption, const QString& text);
// An outcome the user is told of without waiting for it (the box closes itself when answered);
// the same hook takes it.
void ShowDialogNote(QWidget* parent, const QString& caption, const QString& text);

}  // namespace halvoreen
