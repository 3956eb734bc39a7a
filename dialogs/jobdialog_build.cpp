// The controls of the job dialogs and where they sit. The created controls of the "Multi-Proxy"
// and "Multi-Url" pages keep the fixed places of the original forms (rows 32 pixels apart); the
// other pages are laid out.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

#include "dialogs/jobdialog.h"
#include "dialogs/proxychoosers.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

// Fixed places of the ten mirror boxes on the "Multi-Url" page: box k sits at top 40 + 32·k, so
// box 9 starts at 328 and ends at 350.
constexpr int kRowTop = 40;
constexpr int kRowStep = 32;
constexpr int kBoxHeight = 22;

// Gives a new control the object name the program knows it by. It returns the same pointer, so a
// control can be created, named and stored in one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

QLineEdit* Edit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }

// A short box for typing whole numbers in min..max. The QIntValidator is parented to the box, so
// it is freed with it. One-character boxes are 26 pixels wide and longer ones 32: edtsplit (2
// characters, 1-10) gets 32 and EdtPriority (1 character, 1-3) gets 26.
QLineEdit* NumberEdit(QWidget* parent, const char* name, int maxLength, int min, int max) {
  QLineEdit* e = Edit(parent, name);
  e->setMaxLength(maxLength);
  e->setValidator(new QIntValidator(min, max, e));
  e->setFixedWidth(maxLength == 1 ? 26 : 32);
  return e;
}

// The number fields of the "Connection" page, all 90 pixels wide so their column lines up.
TSpinEdit* Spin(QWidget* parent, const char* name, int min, int max, int step) {
  auto* s = Named(new TSpinEdit(parent), name);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setFixedWidth(90);
  return s;
}

// A number box and its up-down control side by side.
QWidget* WithUpDown(QWidget* parent, QLineEdit* box, TUpDown* upDown) {
  // Both controls are reparented into one container with no margins or spacing, so the up-down
  // control sits flush against its box. The caller's layout then places the pair as a single
  // widget.
  auto* pair = new QWidget(parent);
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  box->setParent(pair);
  upDown->setParent(pair);
  row->addWidget(box);
  row->addWidget(upDown);
  return pair;
}

}  // namespace

// Each label made here is recorded in captions_ with its source text. A caption created any other
// way must be added to captions_ by hand, as the group boxes, check boxes and buttons are.
QLabel* TJobDialog::Caption(QWidget* parent, const char* name, const char* text) {
  auto* l = Named(new QLabel(QString::fromUtf8(text), parent), name);
  captions_.emplace_back(l, QString::fromUtf8(text));
  return l;
}

// The pages are built without a parent; addTab reparents each one to PconOption. The tabs keep
// this order: General, Multi-Proxy, Multi-Url, Connection.
void TJobDialog::BuildControls() {
  PconOption = Named(new QTabWidget(this), "PconOption");
  TsGeneral = BuildGeneralPage();
  TsMultiProxy = BuildProxyPage();
  TsMultiUrl = BuildUrlPage();
  TsConnection = BuildConnectionPage();
  PconOption->addTab(TsGeneral, QStringLiteral("General"));
  PconOption->addTab(TsMultiProxy, QStringLiteral("Multi-Proxy"));
  PconOption->addTab(TsMultiUrl, QStringLiteral("Multi-Url"));
  PconOption->addTab(TsConnection, QStringLiteral("Connection"));

  btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
  // Only OK is the default button. Cancel and the other buttons are not auto-default, so Enter
  // does not click them when they have the focus, and Enter still triggers OK.
  btnOK->setDefault(true);
  btnOK->setAutoDefault(true);
  btncancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btncancel");
  btncancel->setAutoDefault(false);
  captions_.emplace_back(btnOK, QStringLiteral("OK"));
  captions_.emplace_back(btncancel, QStringLiteral("Cancel"));
  for (QPushButton* b : {btnOK, btncancel}) b->setFixedSize(80, 25);

  // The stretch pushes OK and Cancel to the right edge under the tab widget.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btncancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(PconOption);
  layout->addLayout(buttons);
}

QWidget* TJobDialog::BuildGeneralPage() {
  auto* page = Named(new QWidget, "TsGeneral");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);

  GboxFile = Named(new QGroupBox(QStringLiteral("File"), page), "GboxFile");
  captions_.emplace_back(GboxFile, QStringLiteral("File"));
  // Column 0 holds the captions (at least 80 wide), column 1 stretches, and column 2 holds only
  // the "..." button. The URL, rename and comment boxes span columns 1-2, so their right edge
  // lines up with the button.
  auto* file = new QGridLayout(GboxFile);
  EdtUrl = Edit(GboxFile, "EdtUrl");
  edtdir = Edit(GboxFile, "edtdir");
  BedtOpenDir = Named(new QPushButton(QStringLiteral("..."), GboxFile), "BedtOpenDir");
  BedtOpenDir->setFixedSize(24, kBoxHeight);
  // Not auto-default, so Enter typed in a box of the file group does not open the folder chooser.
  BedtOpenDir->setAutoDefault(false);
  edtfilename = Edit(GboxFile, "edtfilename");
  edtnote = Edit(GboxFile, "edtnote");
  file->addWidget(Caption(GboxFile, "LblUrl", "Url"), 0, 0);
  file->addWidget(EdtUrl, 0, 1, 1, 2);
  file->addWidget(Caption(GboxFile, "LblSaveTo", "Save to"), 1, 0);
  file->addWidget(edtdir, 1, 1);
  file->addWidget(BedtOpenDir, 1, 2);
  file->addWidget(Caption(GboxFile, "LblRename", "Rename"), 2, 0);
  file->addWidget(edtfilename, 2, 1, 1, 2);
  file->addWidget(Caption(GboxFile, "LblComment", "Comment"), 3, 0);
  file->addWidget(edtnote, 3, 1, 1, 2);
  // Starts hidden and with no text. It is not in captions_, so its text comes from elsewhere.
  LblSavedAs = Named(new QLabel(GboxFile), "LblSavedAs");
  LblSavedAs->hide();
  file->addWidget(LblSavedAs, 4, 1, 1, 2);
  file->setColumnStretch(1, 1);
  file->setColumnMinimumWidth(0, 80);
  layout->addWidget(GboxFile);

  CboxAdvOption = Named(new QCheckBox(QStringLiteral("Advanced"), page), "CboxAdvOption");
  captions_.emplace_back(CboxAdvOption, QStringLiteral("Advanced"));
  layout->addWidget(CboxAdvOption);

  GboxAuthorization =
      Named(new QGroupBox(QStringLiteral("Authorization"), page), "GboxAuthorization");
  captions_.emplace_back(GboxAuthorization, QStringLiteral("Authorization"));
  auto* auth = new QGridLayout(GboxAuthorization);
  edtusername = Edit(GboxAuthorization, "edtusername");
  edtpassword = Edit(GboxAuthorization, "edtpassword");
  edtpassword->setEchoMode(QLineEdit::Password);
  edtpassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  edtserver = Edit(GboxAuthorization, "edtserver");
  edtport = Edit(GboxAuthorization, "edtport");
  edtserverpath = Edit(GboxAuthorization, "edtserverpath");
  edtserverfilename = Edit(GboxAuthorization, "edtserverfilename");
  // Two caption and box pairs per row. The stretch factors 3:2 give the username, server and path
  // boxes more width than the password, port and file boxes.
  auth->addWidget(Caption(GboxAuthorization, "LblUsername", "Username"), 0, 0);
  auth->addWidget(edtusername, 0, 1);
  auth->addWidget(Caption(GboxAuthorization, "LblPassword", "Password"), 0, 2);
  auth->addWidget(edtpassword, 0, 3);
  auth->addWidget(Caption(GboxAuthorization, "LblServer", "Server Site"), 1, 0);
  auth->addWidget(edtserver, 1, 1);
  auth->addWidget(Caption(GboxAuthorization, "LblPort", "Port"), 1, 2);
  auth->addWidget(edtport, 1, 3);
  auth->addWidget(Caption(GboxAuthorization, "LblPath", "Path"), 2, 0);
  auth->addWidget(edtserverpath, 2, 1);
  auth->addWidget(Caption(GboxAuthorization, "LblFile", "File"), 2, 2);
  auth->addWidget(edtserverfilename, 2, 3);
  auth->setColumnStretch(1, 3);
  auth->setColumnStretch(3, 2);
  auth->setColumnMinimumWidth(0, 80);
  layout->addWidget(GboxAuthorization);

  GboxMisc = Named(new QGroupBox(QStringLiteral("Misc"), page), "GboxMisc");
  captions_.emplace_back(GboxMisc, QStringLiteral("Misc"));
  auto* misc = new QHBoxLayout(GboxMisc);
  // Each up-down control gets the same bounds as its box's validator: 1-10 for the split number
  // and 1-3 for the priority.
  edtsplit = NumberEdit(GboxMisc, "edtsplit", 2, 1, 10);
  UpdSplit = Named(new TUpDown(GboxMisc), "UpdSplit");
  UpdSplit->SetRange(1, 10);
  UpdSplit->SetAssociate(edtsplit);
  EdtPriority = NumberEdit(GboxMisc, "EdtPriority", 1, 1, 3);
  updpriority = Named(new TUpDown(GboxMisc), "updpriority");
  updpriority->SetRange(1, 3);
  updpriority->SetAssociate(EdtPriority);
  Cboxatonce = Named(new QCheckBox(QStringLiteral("Download immediately"), GboxMisc), "Cboxatonce");
  captions_.emplace_back(Cboxatonce, QStringLiteral("Download immediately"));
  misc->addWidget(Caption(GboxMisc, "LblSplit", "Split Number"));
  misc->addWidget(WithUpDown(GboxMisc, edtsplit, UpdSplit));
  misc->addSpacing(12);
  misc->addWidget(Caption(GboxMisc, "LblPriority", "Priority"));
  misc->addWidget(WithUpDown(GboxMisc, EdtPriority, updpriority));
  misc->addSpacing(12);
  misc->addWidget(Cboxatonce);
  misc->addStretch(1);
  layout->addWidget(GboxMisc);
  layout->addStretch(1);
  return page;
}

QWidget* TJobDialog::BuildProxyPage() {
  auto* page = Named(new QWidget, "TsMultiProxy");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  GboxProxy = Named(new QGroupBox(QStringLiteral("Proxy"), page), "GboxProxy");
  captions_.emplace_back(GboxProxy, QStringLiteral("Proxy"));
  // The boxes are placed by fixed geometry rather than by a layout. The group therefore needs this
  // minimum size, or the page layout could shrink it and clip the lower rows.
  GboxProxy->setMinimumSize(ProxyChoosersSize());
  // Not editable: in the job dialogs a proxy can only be picked from the listed names. The "S"
  // buttons come already wired to the choosers' own copy of the pointers.
  proxies_ = CreateProxyChoosers(GboxProxy, false);
  captions_.emplace_back(proxies_.httpHeading, QStringLiteral("Http Proxy"));
  captions_.emplace_back(proxies_.ftpHeading, QStringLiteral("Ftp Proxy"));
  // Copies of the pointer arrays, so CBxProxy[i] and proxies_.boxes[i] are the same control.
  CBxProxy = proxies_.boxes;
  CBtnSameProxy = proxies_.same;
  layout->addWidget(GboxProxy);
  layout->addStretch(1);
  return page;
}

QWidget* TJobDialog::BuildUrlPage() {
  auto* page = Named(new QWidget, "TsMultiUrl");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  GboxUrl = Named(new QGroupBox(QStringLiteral("Url"), page), "GboxUrl");
  captions_.emplace_back(GboxUrl, QStringLiteral("Url"));
  // Width 10 + 430 + 10 = 450 and height 40 + 10·32 = 360 hold all ten fixed-place boxes, which
  // the layout does not size.
  GboxUrl->setMinimumSize(10 + 430 + 10, kRowTop + 10 * kRowStep);
  for (int k = 0; k < 10; ++k) {
    auto* box = new QLineEdit(GboxUrl);
    // Object names EdtMUrl0 to EdtMUrl9 follow the index into EdtMUrl.
    box->setObjectName(QStringLiteral("EdtMUrl%1").arg(k));
    box->setGeometry(10, kRowTop + kRowStep * k, 430, kBoxHeight);
    EdtMUrl[k] = box;
  }
  // Mirror 0 is the main address, shown greyed.
  EdtMUrl[0]->setEnabled(false);
  layout->addWidget(GboxUrl);
  layout->addStretch(1);
  return page;
}

QWidget* TJobDialog::BuildConnectionPage() {
  auto* page = Named(new QWidget, "TsConnection");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* numbers = new QGridLayout;
  // Ranges: timeout 10-600, retry delay 1-600, and receive buffer 1024-32768 in steps of 1024.
  SEdtTimeout = Spin(page, "SEdtTimeout", 10, 600, 1);
  SedtDelay = Spin(page, "SedtDelay", 1, 600, 1);
  SedtBuffer = Spin(page, "SedtBuffer", 1024, 32768, 1024);
  numbers->addWidget(Caption(page, "LblTimeout", "Timeout"), 0, 0);
  numbers->addWidget(SEdtTimeout, 0, 1);
  numbers->addWidget(Caption(page, "LblDelay", "Retry delay"), 1, 0);
  numbers->addWidget(SedtDelay, 1, 1);
  numbers->addWidget(Caption(page, "LblBuffer", "Receive buffer"), 2, 0);
  numbers->addWidget(SedtBuffer, 2, 1);
  SedtMaxSpeed = Spin(page, "SedtMaxSpeed", 0, 9999999, 64);
  // "No limit" is translated with T once, while the page is built. It is not recorded in
  // captions_.
  SedtMaxSpeed->setSpecialValueText(QString::fromStdString(T("No limit")));
  numbers->addWidget(Caption(page, "LblMaxSpeed", "Speed limit (KiB/s)"), 3, 0);
  numbers->addWidget(SedtMaxSpeed, 3, 1);
  numbers->setColumnMinimumWidth(0, 100);
  // The empty third column takes the spare width, so the number fields keep their fixed width at
  // the left.
  numbers->setColumnStretch(2, 1);
  layout->addLayout(numbers);

  GboxHttp = Named(new QGroupBox(QStringLiteral("HTTP Protocol"), page), "GboxHttp");
  captions_.emplace_back(GboxHttp, QStringLiteral("HTTP Protocol"));
  auto* http = new QGridLayout(GboxHttp);
  EdtReferer = Edit(GboxHttp, "EdtReferer");
  CBoxUserAgent = Named(new QComboBox(GboxHttp), "CBoxUserAgent");
  // Editable with NoInsert: a typed user agent stays as the edit text and is not appended to the
  // list of items.
  CBoxUserAgent->setEditable(true);
  CBoxUserAgent->setInsertPolicy(QComboBox::NoInsert);
  http->addWidget(Caption(GboxHttp, "LblReferer", "Referer"), 0, 0);
  http->addWidget(EdtReferer, 0, 1);
  http->addWidget(Caption(GboxHttp, "LblUserAgent", "User-Agent"), 1, 0);
  http->addWidget(CBoxUserAgent, 1, 1);
  http->setColumnMinimumWidth(0, 90);
  http->setColumnStretch(1, 1);
  layout->addWidget(GboxHttp);

  GboxSchedule = Named(new QGroupBox(QStringLiteral("Schedule"), page), "GboxSchedule");
  captions_.emplace_back(GboxSchedule, QStringLiteral("Schedule"));
  auto* schedule = new QGridLayout(GboxSchedule);
  CboxSD = Named(new QCheckBox(QStringLiteral("Schedule Download"), GboxSchedule), "CboxSD");
  captions_.emplace_back(CboxSD, QStringLiteral("Schedule Download"));
  EdtSDh = NumberEdit(GboxSchedule, "EdtSDh", 2, 0, 23);
  EdtSDm = NumberEdit(GboxSchedule, "EdtSDm", 2, 0, 59);
  UpDownSD = Named(new TUpDown(GboxSchedule), "UpDownSD");
  CboxSH = Named(new QCheckBox(QStringLiteral("Schedule Hang Up"), GboxSchedule), "CboxSH");
  captions_.emplace_back(CboxSH, QStringLiteral("Schedule Hang Up"));
  EdtSHh = NumberEdit(GboxSchedule, "EdtSHh", 2, 0, 23);
  EdtSHm = NumberEdit(GboxSchedule, "EdtSHm", 2, 0, 59);
  UpDownSH = Named(new TUpDown(GboxSchedule), "UpDownSH");
  int row = 0;
  // Both schedule rows are built the same way: the check box, then the caption, then hours ":"
  // minutes and the up-down control. The ":" label is not in captions_.
  for (auto [box, labelName, text, hours, minutes, upDown] :
       {std::tuple{CboxSD, "LblSD", "Start downloading at", EdtSDh, EdtSDm, UpDownSD},
        std::tuple{CboxSH, "LblSH", "Hang Up at", EdtSHh, EdtSHm, UpDownSH}}) {
    auto* time = new QHBoxLayout;
    time->setSpacing(2);
    time->addWidget(hours);
    time->addWidget(new QLabel(QStringLiteral(":"), GboxSchedule));
    time->addWidget(minutes);
    time->addWidget(upDown);
    time->addStretch(1);
    schedule->addWidget(box, row, 0);
    schedule->addWidget(Caption(GboxSchedule, labelName, text), row, 1);
    schedule->addLayout(time, row, 2);
    // Whichever box of the row has the focus drives the row's up-down control.
    hours->installEventFilter(this);
    minutes->installEventFilter(this);
    // Each up-down control starts tied to its hour box with the hour range 0-23.
    upDown->SetAssociate(hours);
    upDown->SetRange(0, 23);
    ++row;
  }
  schedule->setColumnStretch(2, 1);
  layout->addWidget(GboxSchedule);
  layout->addStretch(1);
  return page;
}

}  // namespace halvoreen
