#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Velora::Test {

// One entry of a camera-profile archive as a mirror would serve it.
struct ArchiveEntry
{
    QString name;
    QByteArray bytes;
    bool link = false;
};

// The bytes of a zip archive holding the entries in order; empty when QuaZip fails.
QByteArray zipOf(const QList<ArchiveEntry>& entries);

} // namespace Velora::Test
