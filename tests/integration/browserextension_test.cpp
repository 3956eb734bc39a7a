// The browser extension's manifest against what the host manifests name: the fixed key gives
// the Chromium id they allow, the gecko id is the Firefox one, and it asks for no more
// permissions than its two context-menu entries need.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "integration/channel/hostmanifest.h"

namespace halvoreen {
namespace {

QByteArray Read(const char* name) {
  QFile file(QStringLiteral(HALVOREEN_SOURCE_DIR "/integration/extension/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

TEST(BrowserExtension, ItsIdentitiesAreTheOnesTheHostManifestsAllow) {
  const QJsonObject manifest = QJsonDocument::fromJson(Read("manifest.json")).object();
  ASSERT_FALSE(manifest.isEmpty());
  EXPECT_EQ(manifest.value("manifest_version").toInt(), 3);
  // Chromium's id: the first 32 hex digits of the key's SHA-256, written with the letters a-p.
  const QByteArray key = QByteArray::fromBase64(manifest.value("key").toString().toLatin1());
  ASSERT_GT(key.size(), 200);
  const QByteArray hex = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
  std::string id;
  for (char c : hex) id += static_cast<char>('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
  EXPECT_EQ(id, kChromiumExtensionId);
  EXPECT_EQ(manifest.value("browser_specific_settings")
                .toObject()
                .value("gecko")
                .toObject()
                .value("id")
                .toString(),
            kGeckoExtensionId);
}

TEST(BrowserExtension, AsksOnlyForWhatItsEntriesNeed) {
  const QJsonObject manifest = QJsonDocument::fromJson(Read("manifest.json")).object();
  QStringList permissions;
  for (const QJsonValue p : manifest.value("permissions").toArray()) permissions << p.toString();
  permissions.sort();
  EXPECT_EQ(permissions,
            (QStringList{"activeTab", "contextMenus", "nativeMessaging", "scripting"}));
  EXPECT_FALSE(manifest.contains("host_permissions"));
  EXPECT_FALSE(manifest.contains("content_scripts"));
  const QByteArray script = Read(manifest.value("background")
                                     .toObject()
                                     .value("service_worker")
                                     .toString()
                                     .toUtf8()
                                     .constData());
  EXPECT_TRUE(script.contains("\"Download by Halvoreen\""));
  EXPECT_TRUE(script.contains("\"Download all by Halvoreen\""));
  EXPECT_TRUE(script.contains(QByteArray("const NATIVE_HOST = \"") + kNativeHostName + "\""));
  for (const QJsonValue icon : manifest.value("icons").toObject())
    EXPECT_FALSE(Read(icon.toString().toUtf8().constData()).isEmpty());
}

}  // namespace
}  // namespace halvoreen
