// A whole presets folder loaded by the store and written back at its end, then loaded again:
// several files of one id, the copies a killed write leaves, group names cut to file names.
// The input is files separated by lines "--next-file--"; each starts with a line "<age> <name>",
// its age in seconds back from now and its file name (".vlpreset" added when missing).
// A file the store could not read must be left as it was, and the second load must find what
// the first one wrote.
#include "fuzz/FuzzSupport.h"
#include "presets/PresetsManager.h"
#include "records/PresetGroup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <cstdlib>

namespace {

// Each group by id: its name and its presets' UUIDs, sorted.
QMap<int, QStringList> contentsOf(const Velora::PresetsManager& store)
{
    QMap<int, QStringList> contents;
    for (const Velora::PresetGroup* group : *store.getGroups()) {
        QStringList entry{group->getName()};
        QStringList uuids;
        if (const Velora::PresetsByUuid* presets = group->getPresets()) {
            for (const QUuid& uuid : presets->keys())
                uuids << uuid.toString();
        }
        uuids.sort();
        contents.insert(group->getId(), entry + uuids);
    }
    return contents;
}

QByteArray contentsOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(gone)");
}

// A name the folder can hold, or empty.
QString fileNameOf(const QByteArray& bytes)
{
    QString name = QString::fromUtf8(bytes).left(200);
    name.remove(QLatin1Char('/'));
    name.remove(QChar(0));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QString();
    if (!name.endsWith(QLatin1String(".vlpreset")))
        name += QStringLiteral(".vlpreset");
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString folder = Fuzz::scratch() + QStringLiteral("/presets");
    // A file beside the folders this target clears, which no run may touch.
    static const QString neighbour = folder + QStringLiteral("-beside.vlpreset");
    static const QByteArray neighbourBytes("a file beside the presets folder");
    static const bool neighbourWritten = Fuzz::writeFile(neighbour, neighbourBytes);
    const auto keepsNeighbour = [&] {
        if (!neighbourWritten || contentsOfFile(neighbour) != neighbourBytes) {
            fprintf(stderr, "the file beside the presets folder was changed or removed\n");
            std::abort();
        }
    };
    keepsNeighbour();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMap<QString, QByteArray> written;
    const QByteArray input = Fuzz::bytesOf(data, size);
    const QByteArray separator("\n--next-file--\n");
    int from = 0;
    while (from <= input.size() && written.size() < 16) {
        int to = input.indexOf(separator, from);
        if (to < 0)
            to = input.size();
        const QByteArray chunk = input.mid(from, to - from);
        from = to + separator.size();
        const int lineEnd = chunk.indexOf('\n');
        const QByteArray header = lineEnd < 0 ? chunk : chunk.left(lineEnd);
        const int space = header.indexOf(' ');
        const QString name = fileNameOf(space < 0 ? QByteArray() : header.mid(space + 1));
        if (name.isEmpty() || written.contains(name))
            continue;
        const QByteArray contents = lineEnd < 0 ? QByteArray() : chunk.mid(lineEnd + 1);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        // A name the file system refuses (too long in bytes, say) is no file of the folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
            file.remove();
            continue;
        }
        const qint64 age = qBound<qint64>(0, header.left(space).toLongLong(), 100LL * 365 * 86400);
        file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime);
        written.insert(name, contents);
    }
    QMap<int, QStringList> first;
    {
        PresetsManager store(folder);
        first = contentsOf(store);
    }
    // What the store did not load it must not have touched: only files that still read as a
    // group (its own writes) may differ from what was put there.
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        const QByteArray now = contentsOfFile(path);
        if (now != it.value()) {
            QDir single(folder + QStringLiteral("-probe"));
            single.removeRecursively();
            QDir().mkpath(single.path());
            Fuzz::writeFile(single.filePath(it.key()), it.value());
            const bool readable = !PresetsManager(single.path()).getGroups()->isEmpty();
            single.removeRecursively();
            if (!readable) {
                fprintf(stderr, "an unreadable file was changed or removed: %s\n", qPrintable(it.key()));
                std::abort();
            }
        }
    }
    PresetsManager again(folder);
    if (contentsOf(again) != first) {
        fprintf(stderr, "the second load differs from the first\n");
        std::abort();
    }
    keepsNeighbour();
    return 0;
}
