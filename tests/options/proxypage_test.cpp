// The preferences' proxy tab through its controls: the list with row 0, the editor's two states,
// Add, Edit, Delete, the exact stored lines, renames, the default boxes, refused input and the
// masked password.
#include <QComboBox>

#include "tests/options/options_fixture.h"

namespace halvoreen {
namespace {

using namespace test;

// Drives the proxy tab of the preferences dialog; its helpers fill the editor fields and check
// which of the page's two states is showing.
class ProxyPageTest : public OptionsTest {
 protected:
  TFrmBaseOption& OpenOnProxyTab(const std::string& proxyLines = "") {
    // Without lines no file is written, so the dialog starts with no settings file.
    if (!proxyLines.empty()) WriteFile(Ini(), "[ProxyList]\r\n" + proxyLines);
    Open();
    ShowProxyTab();
    return d();
  }
  void SelectRow(int row) { Grid()->setCurrentCell(row, 0); }
  int RowOf(const QString& name) {
    for (int r = 0; r < Grid()->rowCount(); ++r)
      if (Cell(r, 0) == name) return r;
    return -1;
  }
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& e : ReadSettingSection(Ini(), "ProxyList")) keys.push_back(e.key);
    return keys;
  }
  void Fill(const char* name, const char* host, const char* port, const char* type,
            const char* user = "", const char* password = "") {
    Edit("edtProxyName")->setText(QString::fromUtf8(name));
    Edit("edtProxyIP")->setText(QString::fromUtf8(host));
    Edit("edtProxyPort")->setText(QString::fromUtf8(port));
    Get<QComboBox>("cbxProxyType")->setCurrentText(QString::fromUtf8(type));
    Edit("edtProxyUsername")->setText(QString::fromUtf8(user));
    Edit("edtProxyPassword")->setText(QString::fromUtf8(password));
  }
  // Browsing means the list is usable while the editor fields and their OK and Cancel buttons are
  // off; Editing is the reverse, with Add, Edit and Delete off as well.
  bool Browsing() {
    return Enabled("SgridProxy") && !Enabled("edtProxyName") && !Enabled("cbxProxyType") &&
           !Enabled("BtnProxyOK") && !Enabled("BtnProxyCancel") && Enabled("BtnProxyAdd");
  }
  bool Editing() {
    return !Enabled("SgridProxy") && Enabled("edtProxyName") && Enabled("edtProxyPassword") &&
           Enabled("CbxProxyCache") && Enabled("BtnProxyOK") && Enabled("BtnProxyCancel") &&
           !Enabled("BtnProxyAdd") && !Enabled("BtnProxyEdit") && !Enabled("BtnProxyDelete");
  }
};

// Without a file the list holds only row 0, the direct connection, with empty address columns and
// Yes in both flag columns; row 0 can be neither edited nor deleted.
TEST_F(ProxyPageTest, AFreshFileShowsOnlyTheDirectConnection) {
  OpenOnProxyTab();
  ASSERT_EQ(Grid()->rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "Direct Connection");
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Cell(0, c), "");
  EXPECT_EQ(Cell(0, 6), "Yes");
  EXPECT_EQ(Cell(0, 7), "Yes");
  EXPECT_EQ(Grid()->currentRow(), 0);
  EXPECT_TRUE(Browsing());
  EXPECT_FALSE(Enabled("BtnProxyEdit"));
  EXPECT_FALSE(Enabled("BtnProxyDelete"));
  // The fresh defaults are the direct connection.
  EXPECT_TRUE(Checked("cboxdfhttp"));
  EXPECT_TRUE(Checked("cboxdfftp"));
  // The type list has nine entries, and a fresh editor shows the direct connection.
  EXPECT_EQ(Get<QComboBox>("cbxProxyType")->count(), 9);
  EXPECT_EQ(Get<QComboBox>("cbxProxyType")->currentText(), "Direct Connection");
}

TEST_F(ProxyPageTest, AddStoresTheExactLineAndReturnsToBrowsing) {
  OpenOnProxyTab();
  Click("BtnProxyAdd");
  EXPECT_TRUE(Editing());
  // A new entry starts with both flags set.
  EXPECT_TRUE(Checked("CbxProxyCache"));
  EXPECT_TRUE(Checked("cbxProxyPasv"));
  Fill("Office", "10.0.0.5", "8080", "HTTP");
  Click("BtnProxyOK");
  EXPECT_EQ(Setting("ProxyList", "Office"), "10.0.0.5:8080@HTTP(^)[11]");
  // The entry is written as a line of its own ending in CRLF.
  EXPECT_NE(ReadFile(Ini()).find("\r\nOffice=10.0.0.5:8080@HTTP(^)[11]\r\n"), std::string::npos);
  EXPECT_TRUE(Browsing());
  ASSERT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(Cell(1, 0), "Office");
  EXPECT_EQ(Cell(1, 1), "10.0.0.5");
  EXPECT_EQ(Cell(1, 2), "8080");
  EXPECT_EQ(Cell(1, 3), "HTTP");
  // Going back to browsing clears the editor fields.
  EXPECT_EQ(Edit("edtProxyName")->text(), "");

  Click("BtnProxyAdd");
  Fill("Socks", "s.example", "1080", "SOCKS5", "bob", "secret");
  Get<QCheckBox>("CbxProxyCache")->setChecked(false);
  Get<QCheckBox>("cbxProxyPasv")->setChecked(false);
  Click("BtnProxyOK");
  // With both boxes cleared the flags read 00 and the last two columns show No.
  EXPECT_EQ(Setting("ProxyList", "Socks"), "s.example:1080@SOCKS5(bob^secret)[00]");
  EXPECT_EQ(Cell(2, 6), "No");
  EXPECT_EQ(Cell(2, 7), "No");
}

// The list shows a fixed eight asterisks for any password and nothing when there is none; the
// editor holds the real text but echoes one asterisk per character, seven here.
TEST_F(ProxyPageTest, ThePasswordIsNeverShownInTheClear) {
  OpenOnProxyTab("S=s:1080@SOCKS5(bob^hunter2)[11]\r\nN=n:1@HTTP(^)[11]\r\n");
  EXPECT_EQ(Cell(1, 5), "********");
  EXPECT_EQ(Cell(2, 5), "");
  SelectRow(1);
  Click("BtnProxyEdit");
  QLineEdit* password = Edit("edtProxyPassword");
  EXPECT_EQ(password->text(), "hunter2");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->displayText(), "*******");
}

// Flags [10] open with the cache box on and the passive box off. A rename removes the old key and
// appends the new one at the end of the section, after Other and Odd.
TEST_F(ProxyPageTest, EditFillsTheFieldsAndARenameMovesTheEntryToTheEnd) {
  OpenOnProxyTab(
      "Office=10.0.0.5:8080@HTTP(^)[10]\r\nOther=o:3128@HTTP(^)[11]\r\n"
      "Odd=x:1@GOPHER(^)[01]\r\n");
  SelectRow(RowOf("Office"));
  EXPECT_TRUE(Enabled("BtnProxyEdit"));
  EXPECT_TRUE(Enabled("BtnProxyDelete"));
  // A double click edits as the button does.
  Q_EMIT Grid()->cellDoubleClicked(RowOf("Office"), 1);
  EXPECT_TRUE(Editing());
  EXPECT_EQ(Edit("edtProxyName")->text(), "Office");
  EXPECT_EQ(Edit("edtProxyIP")->text(), "10.0.0.5");
  EXPECT_EQ(Edit("edtProxyPort")->text(), "8080");
  EXPECT_EQ(Get<QComboBox>("cbxProxyType")->currentText(), "HTTP");
  EXPECT_TRUE(Checked("CbxProxyCache"));
  EXPECT_FALSE(Checked("cbxProxyPasv"));
  Edit("edtProxyName")->setText("Home");
  Click("BtnProxyOK");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Other", "Odd", "Home"}));
  EXPECT_EQ(Setting("ProxyList", "Home"), "10.0.0.5:8080@HTTP(^)[10]");

  // Stored under another entry's name: that one is replaced, the edited one goes.
  SelectRow(RowOf("Home"));
  Click("BtnProxyEdit");
  Edit("edtProxyName")->setText("Other");
  Click("BtnProxyOK");
  // Other keeps its first place in the section and takes Home's value.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Other", "Odd"}));
  EXPECT_EQ(Setting("ProxyList", "Other"), "10.0.0.5:8080@HTTP(^)[10]");

  // An unknown type opens as the direct connection.
  SelectRow(RowOf("Odd"));
  Click("BtnProxyEdit");
  EXPECT_EQ(Get<QComboBox>("cbxProxyType")->currentText(), "Direct Connection");
  // Flags [01] open with the cache box off and the passive box on.
  EXPECT_FALSE(Checked("CbxProxyCache"));
  EXPECT_TRUE(Checked("cbxProxyPasv"));
  // Cancel leaves the GOPHER line as stored and selects row 0 again.
  Click("BtnProxyCancel");
  EXPECT_TRUE(Browsing());
  EXPECT_EQ(Grid()->currentRow(), 0);
  EXPECT_EQ(Setting("ProxyList", "Odd"), "x:1@GOPHER(^)[01]");
}

// Each delimiter is found at its last occurrence, so the last ':' gives host "a:b" and port 3128,
// and the last ')' gives the password "se)cret".
TEST_F(ProxyPageTest, TheListReadsEachDelimiterAtItsLastOccurrence) {
  OpenOnProxyTab("Odd=a:b:3128@SOCKS5(bob^se)cret)[11]\r\n");
  EXPECT_EQ(Cell(1, 1), "a:b");
  EXPECT_EQ(Cell(1, 2), "3128");
  SelectRow(1);
  Click("BtnProxyEdit");
  EXPECT_EQ(Edit("edtProxyPassword")->text(), "se)cret");
  // Such an entry cannot be stored again as it is.
  Click("BtnProxyOK");
  // OK on these unchanged fields warns and keeps the editor open; a ':' in the host and a ')' in
  // the password both appear among the refused cases below.
  ASSERT_EQ(warned_.size(), 1u);
  EXPECT_TRUE(Editing());
}

// Each case breaks the stored line in one way: '=' or brackets in the name, an empty or reserved
// name, a port that is not a number or is above 65535, '@' in the user, ')' in the password, ':'
// in the host, or a line break in the password.
TEST_F(ProxyPageTest, EntriesTheStoredFormCannotHoldAreRefused) {
  OpenOnProxyTab("Office=10.0.0.5:8080@HTTP(^)[11]\r\n");
  const std::string before = ReadFile(Ini());
  struct Case {
    const char *name, *host, *port, *user, *password;
  } cases[] = {
      {"a=b", "h", "1", "", ""},      {"[Evil]", "h", "1", "", ""},
      {"", "h", "1", "", ""},         {"Direct Connection", "h", "1", "", ""},
      {"n", "h", "80x", "", ""},      {"n", "h", "70000", "", ""},
      {"n", "h", "1", "me@home", ""}, {"n", "h", "1", "u", "p)w"},
      {"n", "h:1", "1", "", ""},      {"n", "h", "1", "u", "a\nMaxJobs=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.host + "|" + c.port + "|" + c.user + "|" +
                 c.password);
    warned_.clear();
    Click("BtnProxyAdd");
    Fill(c.name, c.host, c.port, "HTTP", c.user, c.password);
    Click("BtnProxyOK");
    ASSERT_EQ(warned_.size(), 1u);
    EXPECT_FALSE(warned_[0].text.isEmpty());
    // The editor stays open with what was typed; nothing reached the file.
    EXPECT_TRUE(Editing());
    EXPECT_EQ(ReadFile(Ini()), before);
    Click("BtnProxyCancel");
  }
  // Blanks around a name are dropped; the name itself is taken.
  Click("BtnProxyAdd");
  Fill("  Spaced  ", "h", "", "Direct Connection");
  Click("BtnProxyOK");
  // The empty port is accepted with the direct-connection type and stored as "h:".
  EXPECT_EQ(Setting("ProxyList", "Spaced"), "h:@Direct Connection(^)[11]");
}

// Delete asks first: No keeps the entry, Yes removes it from the file at once, and the dialog's
// Cancel does not bring it back.
TEST_F(ProxyPageTest, DeleteAsksAndStaysDeletedAfterCancel) {
  OpenOnProxyTab("Office=10.0.0.5:8080@HTTP(^)[11]\r\nHome=h:1@HTTP(^)[11]\r\n");
  SelectRow(RowOf("Office"));
  answer_ = false;
  Click("BtnProxyDelete");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].caption, "Select");
  EXPECT_EQ(asked_[0].text, "delete proxy [Office]");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Office", "Home"}));
  answer_ = true;
  SelectRow(RowOf("Office"));
  Click("BtnProxyDelete");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Home"}));
  // Two rows remain: row 0 and Home.
  EXPECT_EQ(Grid()->rowCount(), 2);
  EXPECT_TRUE(Browsing());
  Click("btncancel");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Home"}));
}

// Ticking a default box writes the selected row's name to the settings at once and reloads them;
// clicking a box that is already ticked leaves it ticked and the setting unchanged.
TEST_F(ProxyPageTest, DefaultBoxesWriteTheSelectedNameAtOnce) {
  OpenOnProxyTab("Office=10.0.0.5:8080@HTTP(^)[11]\r\nFtpGate=f:21@FTP(^)[11]\r\n");
  SelectRow(RowOf("Office"));
  EXPECT_FALSE(Checked("cboxdfhttp"));
  const int before = reloads_;
  Click("cboxdfhttp");
  EXPECT_EQ(Setting("BaseOption", "HttpProxyDefault"), "Office");
  EXPECT_GT(reloads_, before);
  EXPECT_TRUE(Checked("cboxdfhttp"));
  // Unticking is no way to change a default.
  Click("cboxdfhttp");
  EXPECT_TRUE(Checked("cboxdfhttp"));
  EXPECT_EQ(Setting("BaseOption", "HttpProxyDefault"), "Office");
  // The space bar acts as the click.
  SelectRow(RowOf("FtpGate"));
  EXPECT_FALSE(Checked("cboxdfhttp"));
  EXPECT_FALSE(Checked("cboxdfftp"));
  auto* ftp = Get<QCheckBox>("cboxdfftp");
  ftp->setFocus();
  QTest::keyClick(ftp, Qt::Key_Space);
  EXPECT_EQ(Setting("BaseOption", "FtpProxyDefault"), "FtpGate");
  EXPECT_TRUE(Checked("cboxdfftp"));
  // Row 0 makes the direct connection the default again.
  SelectRow(0);
  EXPECT_FALSE(Checked("cboxdfhttp"));
  Click("cboxdfhttp");
  EXPECT_EQ(Setting("BaseOption", "HttpProxyDefault"), "Direct Connection");
  // Deleting the default entry leaves the default naming it.
  Click("cboxdfftp");
  SelectRow(RowOf("FtpGate"));
  // The click while row 0 was selected set the FTP default to the direct connection, so FtpGate's
  // box is unticked here and this click names FtpGate again.
  Click("cboxdfftp");
  Click("BtnProxyDelete");
  EXPECT_EQ(Setting("BaseOption", "FtpProxyDefault"), "FtpGate");
  // While an entry is edited the boxes have no row to act on.
  Click("BtnProxyAdd");
  EXPECT_FALSE(Enabled("cboxdfhttp"));
  EXPECT_FALSE(Enabled("cboxdfftp"));
}

// The dialog's OK first stores an entry that is still in the editor, then writes the general
// settings, including Timeout at its default 60, and closes.
TEST_F(ProxyPageTest, OkOfTheDialogStoresAnOpenEditFirst) {
  OpenOnProxyTab();
  Click("BtnProxyAdd");
  Fill("Office", "10.0.0.5", "8080", "HTTP");
  Click("btnOK");
  EXPECT_EQ(Setting("ProxyList", "Office"), "10.0.0.5:8080@HTTP(^)[11]");
  EXPECT_EQ(Setting("BaseOption", "Timeout"), "60");
  EXPECT_FALSE(d().isVisible());
}

// A refused entry stops the dialog's OK before any setting is written: one warning appears, the
// dialog and the editor stay open, and the file has neither Timeout nor proxy keys.
TEST_F(ProxyPageTest, OkOfTheDialogWithARefusedEditStoresNothing) {
  OpenOnProxyTab();
  Click("BtnProxyAdd");
  Fill("a=b", "10.0.0.5", "8080", "HTTP");
  Click("btnOK");
  ASSERT_EQ(warned_.size(), 1u);
  EXPECT_TRUE(d().isVisible());
  EXPECT_TRUE(Editing());
  EXPECT_EQ(Setting("BaseOption", "Timeout"), "<none>");
  EXPECT_TRUE(Keys().empty());
}

// The list is read from the file when the proxy tab is shown, not when the file changes; switching
// to another tab and back picks up the new entry.
TEST_F(ProxyPageTest, ShowingTheTabReadsTheFileAgain) {
  OpenOnProxyTab();
  WriteSetting(Ini(), "ProxyList", "0. 10.1.1.1:3128", "10.1.1.1:3128@HTTP(^)[11]");
  EXPECT_EQ(Grid()->rowCount(), 1);
  Get<QTabWidget>("PCtlOption")->setCurrentIndex(2);
  ShowProxyTab();
  ASSERT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(Cell(1, 0), "0. 10.1.1.1:3128");
}

}  // namespace
}  // namespace halvoreen
