#pragma once

#include <QString>

namespace Velora {

// Why the export cannot write a file or make a folder at a path, in words the user can act on:
// the folder it goes into is missing, on a read-only disk, not the user's to write into, or on a
// full disk. The folder is looked at, nothing is written. Empty when none of these holds; the
// caller then says what the system said, or what may be the cause (another program holding it).
class WriteFailure
{
public:
    static QString reasonFor(const QString& path);
};

} // namespace Velora
