#pragma once
// The desktop notification at a job's end (org.freedesktop.Notifications): a done file with its
// size and the actions "Open" and "Open folder", or a failure with its reason. Nothing happens
// when no notification service runs; the actions the user picks come back as signals.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>

namespace halvoreen {

class DoneNotices : public QObject {
  Q_OBJECT

 public:
  DoneNotices(const QDBusConnection& bus, QObject* parent);

  // summary is the notice's title; the actions' captions are given translated.
  void Done(const QString& path, const QString& summary, const QString& body,
            const QString& openCaption, const QString& folderCaption);
  void Failed(const QString& summary, const QString& reason);

 Q_SIGNALS:
  void OpenRequested(const QString& path);
  void FolderRequested(const QString& path);

 private Q_SLOTS:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  void Send(const QString& summary, const QString& body, const QStringList& actions,
            const QString& path);

  QDBusConnection bus_;
  std::map<uint, QString> files_;  // notice id -> the done file its actions open
};

}  // namespace halvoreen
