#include "startup/SettingsFileCheck.h"

#include "records/BoundedFile.h"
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

// Larger than any file of the program's: favourites and destinations are capped.
constexpr qint64 LargestSettingsFile = 1 << 20;

// Whether a value's element starts with a typed form Qt's parser would build. The program stores
// only text, numbers and booleans; Qt marks typed values with '@' ("@@" is a literal one), and a
// stored variant ("@Variant(") is built from its bytes with whatever sizes they claim, gigabytes
// from a few bytes. An escape cannot start an element of the program's (its values are paths,
// numbers and words), and one could spell '@'.
bool startsATypedValue(const QByteArray& text, int at)
{
    if (at >= text.size())
        return false;
    if (text.at(at) == '\\')
        return true;
    if (text.at(at) != '@')
        return false;
    const QByteArray rest = text.mid(at, 12);
    return !rest.startsWith("@@") && !rest.startsWith("@ByteArray(") && !rest.startsWith("@Invalid()");
}

// Walks each value as Qt's parser splits it (elements at commas outside quotes, a backslash at a
// line's end continuing it) and looks at the start of every element.
bool holdsOnlyText(const QByteArray& text)
{
    bool inValue = false;
    bool quoted = false;
    bool atElementStart = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!inValue) {
            if (c == '=') {
                inValue = atElementStart = true;
                quoted = false;
            }
            continue;
        }
        if (atElementStart) {
            if (c == ' ' || c == '\t')
                continue;
            if (c == '"' && !quoted) {
                quoted = true;
                continue;
            }
            atElementStart = false;
            if (startsATypedValue(text, i))
                return false;
        }
        if (c == '\\' && i + 1 < text.size()) {
            // An escaped character, or the line going on at the next.
            ++i;
            if (text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            atElementStart = true;
        } else if (c == '\n') {
            inValue = false;
        }
    }
    return true;
}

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
    if (!QFileInfo::exists(path))
        return {};
    if (QFileInfo(path).size() <= LargestSettingsFile) {
        QByteArray text;
        // Unreadable for want of rights: Qt reads nothing from it either.
        if (!BoundedFile::read(path, LargestSettingsFile, &text))
            return {};
        if (holdsOnlyText(text) && readsWhole())
            return {};
    }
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
