#include "startup/SettingsFileCheck.h"

#include "records/UserSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace Velora {

namespace {

bool readsWhole()
{
    try {
        UserSettings settings;
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            settings.value(key);
        return true;
    } catch (const std::exception& failure) {
        qWarning().noquote() << "The settings file could not be parsed:" << failure.what();
        return false;
    }
}

QString unusedNameBeside(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

QString SettingsFileCheck::setAsideIfUnreadable()
{
    const QString path = UserSettings().fileName();
    if (!QFileInfo::exists(path) || readsWhole())
        return {};
    // The rename never replaces a file of that name.
    QFile file(path);
    const QString aside = unusedNameBeside(path);
    if (file.rename(aside)) {
        qCritical().noquote()
            << QCoreApplication::translate(
                   "SettingsFileCheck",
                   "Velora could not read its settings file %1: a value in it is damaged. The "
                   "file is kept as %2, and Velora starts with its default settings.")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
        return {};
    }
    return QCoreApplication::translate(
               "SettingsFileCheck",
               "Velora could not read its settings file %1: a value in it is damaged, and "
               "the file could not be moved aside (%2). Move it elsewhere and start "
               "Velora again.")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}

} // namespace Velora
