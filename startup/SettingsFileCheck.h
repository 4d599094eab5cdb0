#pragma once

#include <QString>

namespace Velora {

// The user settings file read whole once, before anything else reads it. Qt's parser reserves
// the room a stored list claims and throws where that cannot be had, as it would at every later
// read of the same group: such a file is moved aside under a name of its own, never removed, and
// the program starts with its defaults.
class SettingsFileCheck
{
public:
    // Empty when the program may start (the user has been told of a file set aside); otherwise
    // the refusal, which names the file and what to do.
    static QString setAsideIfUnreadable();
};

} // namespace Velora
