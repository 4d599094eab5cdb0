#include "ui/ShotDropData.h"

#include "records/ListItemRole.h"

#include <QDataStream>
#include <QFileInfo>
#include <QMetaType>
#include <QString>

namespace Velora {

namespace {

enum class Cell
{
    Read,
    Truncated,
    Refused,
};

// One cell as QAbstractItemModel::encodeData writes it: row, column, then a QMap<int, QVariant>
// (a count and that many role and value pairs, each value its type, a null flag and the value).
Cell readCell(QDataStream& stream, QString* path)
{
    qint32 row = 0;
    qint32 column = 0;
    quint32 roles = 0;
    stream >> row >> column >> roles;
    // The count bounds the loop, it never sizes anything.
    for (quint32 i = 0; i < roles && stream.status() == QDataStream::Ok; ++i) {
        qint32 role = 0;
        quint32 type = 0;
        qint8 isNull = 0;
        stream >> role >> type >> isNull;
        if (stream.status() != QDataStream::Ok)
            break;
        if (type == QMetaType::QString) {
            QString text;
            stream >> text;
            if (role == SourcePathRole)
                *path = text;
        } else if (type == QMetaType::QByteArray) {
            QByteArray bytes;
            stream >> bytes;
        } else {
            return Cell::Refused;
        }
    }
    return stream.status() == QDataStream::Ok ? Cell::Read : Cell::Truncated;
}

} // namespace

std::optional<QList<QUrl>> ShotDropData::urlsFromItemModelData(const QByteArray& data)
{
    QList<QUrl> urls;
    QDataStream stream(data);
    while (!stream.atEnd()) {
        QString path;
        const Cell cell = readCell(stream, &path);
        if (cell == Cell::Refused)
            return std::nullopt;
        // A truncated cell is dropped, not read half.
        if (cell == Cell::Truncated)
            break;
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    return urls;
}

QList<QUrl> ShotDropData::urlsFromWindowsData(const QByteArray& data)
{
    QList<QUrl> urls;
    QDataStream stream(data);
    qint32 count = 0;
    stream >> count;
    // The count comes from outside: it bounds the loop, it never sizes anything.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok && !stream.atEnd(); ++i) {
        QUrl url;
        stream >> url;
        if (stream.status() != QDataStream::Ok)
            break;
        urls.append(url);
    }
    return urls;
}

} // namespace Velora
