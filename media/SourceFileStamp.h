#pragma once

#include <QString>
#include <QtGlobal>

namespace Velora {

// What a clip's file was when its record was read: there or not, its size and its modification
// time. Another stamp of the same path tells whether the file changed since.
class SourceFileStamp
{
public:
    SourceFileStamp() = default;
    // The path as it is now; a path that names no regular file is not there.
    static SourceFileStamp of(const QString& path);

    bool exists() const { return m_exists; }
    bool operator==(const SourceFileStamp& other) const
    {
        return m_exists == other.m_exists && m_size == other.m_size && m_modifiedNs == other.m_modifiedNs;
    }
    bool operator!=(const SourceFileStamp& other) const { return !(*this == other); }

private:
    bool m_exists = false;
    qint64 m_size = -1;
    qint64 m_modifiedNs = -1;
};

} // namespace Velora
