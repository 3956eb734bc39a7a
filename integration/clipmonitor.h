#pragma once
// The clipboard monitor: watches the system clipboard and reports a copied address (a text the
// clipboard rule accepts) made in another program, once per change, while it is on. The text
// on the clipboard when the monitor starts is never reported: only changes after it are seen.

#include <QObject>
#include <QString>
#include <functional>

class QClipboard;

namespace halvoreen {

class ClipboardMonitor : public QObject {
  Q_OBJECT
 public:
  // Subscribes to the clipboard's changes at once; off until SetOn(true).
  explicit ClipboardMonitor(QClipboard* clipboard, QObject* parent = nullptr);

  void SetOn(bool on) { on_ = on; }
  bool IsOn() const { return on_; }
  // Asked at each qualifying change: whether a dialog may open now (no dialog is open).
  void SetDialogGate(std::function<bool()> gate) { gate_ = std::move(gate); }
  // Stops watching for good (the window is closing).
  void Leave();

 Q_SIGNALS:
  // A copied address, the whole clipboard text, to be offered in the add-job dialog. Emitted
  // only while the program is not the active application, the gate allows it and the monitor
  // is on.
  void AddressCopied(const QString& text);

 private:
  void ClipboardChanged();

  QClipboard* clipboard_;
  std::function<bool()> gate_;
  bool on_ = false;
};

}  // namespace halvoreen
