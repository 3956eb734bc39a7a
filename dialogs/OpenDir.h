#pragma once
// The folder chooser (TFrmOpenDir): a directory tree that starts at the user's home, the usual
// places beside it, a box with the most recently chosen folders (Dir0 to Dir9 of the settings),
// and a button that creates a folder. Opened modally by
// the "..." button next to a folder box; the opener's text goes in and the choice comes back.

#include <QDialog>
#include <string>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QFileSystemModel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace halvoreen {

class TFrmOpenDir : public QDialog {
  Q_OBJECT
 public:
  TFrmOpenDir(std::string settingsFile, std::string& chosenFolder, QWidget* parent = nullptr);

  // The opener's protocol: chosenFolder holds the folder box's text; after "OK" it holds the
  // choice, after "Cancel" it is unchanged. Waits for the chooser; true after "OK".
  static bool Choose(QWidget* parent, const std::string& settingsFile, std::string& chosenFolder);

  // Opens the path in the tree and selects it; false when the tree cannot show it.
  bool OpenPath(const QString& path);
  // The path selected in the tree (empty when none).
  QString SelectedPath() const;

  void Button1Click();
  void btnAddDirectoryClick();
  void btnOKClick();

  QComboBox* CBoxDir = nullptr;
  QPushButton* Button1 = nullptr;
  QTreeView* STVDir = nullptr;
  QListWidget* LbxPlaces = nullptr;  // home, downloads, desktop and the whole machine
  QPushButton* btnAddDirectory = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btncancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void STVDirClick(const QModelIndex& index);
  void LbxPlacesClick(QListWidgetItem* item);
  void FillPlaces();
  void ShowTreeFrom(const QString& path);

  std::string settingsFile_;
  std::string& chosenFolder_;
  QFileSystemModel* model_ = nullptr;
  QString scrollTarget_;  // the folder opened last, kept in view while the tree fills in
  bool shown_ = false;
  bool opening_ = false;
};

}  // namespace halvoreen
