#pragma once
// The 20 proxy choosers of the job dialogs: for connection k an HTTP box (number k) and an FTP
// box (number 10 + k) at their fixed places under the headings "Http Proxy" and "Ftp Proxy",
// each with an "S" button that gives its text to the nine other boxes of its column. Shared by
// the add, edit, batch-add and batch-edit dialogs.

#include <QSize>
#include <QStringList>
#include <array>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace halvoreen {

struct ProxyChoosers {
  std::array<QComboBox*, 20> boxes{};   // CBxProxy0..19: 0-9 http, 10-19 ftp
  std::array<QPushButton*, 20> same{};  // CBtnSameProxy0..19
  QLabel* httpHeading = nullptr;        // "Http Proxy"
  QLabel* ftpHeading = nullptr;         // "Ftp Proxy"
};

// Creates the boxes, their "S" buttons (wired), the headings and the row numbers inside parent.
// Editable boxes keep whatever text is typed into them.
ProxyChoosers CreateProxyChoosers(QWidget* parent, bool editable);
// The least size of a parent holding the choosers.
QSize ProxyChoosersSize();

// The names of the settings file's "ProxyList" in file order, then "Direct Connection".
QStringList ProxyChooserItems(const std::string& settingsFile);
// Every box gets the items; the HTTP boxes select the last item equal to httpDefault, the FTP
// boxes the last equal to ftpDefault, "Direct Connection" when there is none.
void FillProxyChoosers(const ProxyChoosers& choosers, const QStringList& items,
                       const std::string& httpDefault, const std::string& ftpDefault);
// "S" of box n: its text into every box of its column.
void SameProxy(const ProxyChoosers& choosers, int n);

}  // namespace halvoreen
