#pragma once
// The drop basket's drop receiver (TDropURLTarget): decides whether a drag may land and reads
// the dragged link when it enters. A link arrives as text/uri-list (its address) with its title
// in text/x-moz-url or _NETSCAPE_URL (address, newline, title); file:// entries are files,
// accepted but yielding no address.

#include <QString>

class QMimeData;

namespace halvoreen {

struct DroppedLink {
  QString address;  // empty: nothing to add (files, or nothing usable)
  QString title;    // the link's title; the address when the source gives none
};

class TDropURLTarget {
 public:
  // A drag entering: false when it offers none of the accepted formats (the drag is refused).
  // Otherwise the link is read at once and kept until the drop or the leave.
  bool DragEnter(const QMimeData* data);
  void DragLeave() { link_ = {}; }
  // The link read at entry; cleared afterwards.
  DroppedLink Drop();

  const DroppedLink& link() const { return link_; }

  // What a drag's data holds, without keeping it.
  static bool Acceptable(const QMimeData* data);
  static DroppedLink Read(const QMimeData* data);
  // The same, and else the first line of plain text when it is a web or FTP address (what a
  // text drag or the clipboard carries from programs that offer no link).
  static bool AcceptableWithText(const QMimeData* data);
  static DroppedLink ReadWithText(const QMimeData* data);

 private:
  DroppedLink link_;
};

}  // namespace halvoreen
