/*
 * Finds out whether a platform plugin is on disk by listing the files in each candidate folder and
 * reading their embedded metadata, so no running application is needed. A plugin counts by the
 * keys it declares, not by its file name. The folder list is built anew on each call, and the
 * search stops at the first match.
 */
#include "platform/qt/platform_plugin.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <QtGlobal>

namespace qtui {

namespace {

constexpr auto kPlatformInterface = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

// The folders Qt searches for platform plugins, before its application exists.
QStringList platformPluginFolders() {
  QStringList folders;
  const QString platformPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!platformPath.isEmpty()) folders << platformPath;
  const QStringList pluginPaths =
      qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
  // These entries are plugin roots, so "/a:/b" gives "/a/platforms" and "/b/platforms"; the
  // variable above names the platform folder itself.
  for (const QString& path : pluginPaths) folders << path + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  return folders;
}

// Reads a plugin's metadata from the file, without loading it.
bool servesPlatform(const QString& file, const QString& name) {
  const QJsonObject metaData = QPluginLoader(file).metaData();
  // A file that is no Qt plugin has empty metadata, so it fails here too.
  if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(kPlatformInterface)) return false;
  const QJsonArray keys =
      metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
  for (const auto& key : keys) {
    if (key.toString().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

bool platformPluginInstalled(std::string_view name) {
  // The view need not end in a null character, so its length goes along.
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (const QString& folder : platformPluginFolders()) {
    const QDir directory(folder);
    for (const QString& entry : directory.entryList(QDir::Files)) {
      if (servesPlatform(directory.filePath(entry), wanted)) return true;
    }
  }
  return false;
}

}  // namespace qtui
