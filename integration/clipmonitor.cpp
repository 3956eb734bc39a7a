#include "integration/clipmonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "integration/clipboardrule.h"

namespace halvoreen {

ClipboardMonitor::ClipboardMonitor(QClipboard* clipboard, QObject* parent)
    : QObject(parent), clipboard_(clipboard) {
  setObjectName(QStringLiteral("ClipboardMonitor"));
  // Only the clipboard proper: the X selection changes with every marked word.
  connect(clipboard_, &QClipboard::dataChanged, this, &ClipboardMonitor::ClipboardChanged);
}

void ClipboardMonitor::Leave() {
  if (clipboard_) disconnect(clipboard_, nullptr, this, nullptr);
  clipboard_ = nullptr;
  on_ = false;
}

void ClipboardMonitor::ClipboardChanged() {
  if (!clipboard_) return;
  // A copy made in this program (its own "Copy URL") is never offered back to it.
  if (clipboard_->ownsClipboard()) return;
  const QMimeData* data = clipboard_->mimeData();
  if (!data || !data->hasText()) return;
  const QString text = clipboard_->text();
  if (!IsClipboardAddress(text.toStdString())) return;
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) return;
  if (gate_ && !gate_()) return;
  if (!on_) return;
  Q_EMIT AddressCopied(text);
}

}  // namespace halvoreen
