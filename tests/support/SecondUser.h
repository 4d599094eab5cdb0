#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

namespace Velora::Test {

// A second user of the machine, for files another user owns and folders this user may not write
// in. Made with useradd when missing, which takes root (the tests otherwise run as root, which
// no permission stops).
class SecondUser
{
public:
    // Whether there is one; *why says why not.
    static bool available(QString* why);
    static uid_t uid();
    static gid_t gid();
    // Runs work in a child process that is the second user; its answer, false when it could not
    // run. The test's folders above path (inside its private root) let the user through, without
    // listing them.
    static bool runAs(const QString& path, const std::function<bool()>& work);
};

} // namespace Velora::Test
