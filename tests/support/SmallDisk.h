#pragma once

#include <QString>

#include <sys/resource.h>

namespace Velora::Test {

// A folder that holds only a few bytes, for exports that meet a full disk: a tmpfs of that size
// mounted on it when the process may mount (as root), else a limit on the size of every file the
// process writes (RLIMIT_FSIZE with SIGXFSZ ignored, so that the write fails with EFBIG instead
// of ending the program). Unmounted, or the limit lifted, when it goes.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether the folder is a full disk (ENOSPC) rather than under the file-size limit (EFBIG).
    bool isMounted() const { return m_mounted; }
    bool isReady() const { return m_mounted || m_limited; }
    // Room for the next export: the disk grown to the size, or the limit lifted.
    bool grow(qint64 bytes);

private:
    void liftLimit();

    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_previous{};
};

} // namespace Velora::Test
