#pragma once

#include <QString>

#include <memory>

namespace Velora::Test {

// A small file system of the test's own that it can fill up: a tmpfs mounted on a scratch folder
// (the tests run as root). Where mounting is refused, the folder is an ordinary one and fill()
// sets a file-size limit on the process instead (with SIGXFSZ ignored), so every write past the
// limit fails as on a full disk.
class FullDisk
{
public:
    explicit FullDisk(const QString& name, qint64 bytes = 1 << 20);
    // Mounted over the given folder (made when missing), which shows what it held again once the
    // disk goes.
    static std::unique_ptr<FullDisk> over(const QString& folder, qint64 bytes = 1 << 20);
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    ~FullDisk();

    QString path() const { return m_path; }
    bool isMounted() const { return m_mounted; }
    // Takes every free byte; true once no new data can be written there.
    bool fill();
    // Gives the space back.
    void release();
    // Where no tmpfs could be mounted, limits every file the process writes to the disk's size
    // instead; true when either holds.
    bool limitWhereUnmounted();
    // Room for more: the disk grown to the size, or the limit lifted.
    bool grow(qint64 bytes);
    // Read-only, or writable again, as a disk mounted so; false where nothing is mounted.
    bool setReadOnly(bool readOnly);

private:
    struct AtPath
    {
        QString folder;
    };
    FullDisk(const AtPath& at, qint64 bytes);
    bool mount(qint64 bytes, unsigned long flags);
    bool limit(unsigned long long bytes);

    QString m_path;
    QString m_filler;
    qint64 m_bytes = 0;
    bool m_mounted = false;
    bool m_limited = false;
    unsigned long long m_oldLimit = 0;
};

} // namespace Velora::Test
