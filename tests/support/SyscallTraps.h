#pragma once

#include <functional>
#include <initializer_list>

namespace Velora::Test {

// Runs work in a child process in which the kernel answers some system calls as a failing
// machine would (seccomp): the process killed at the moment a save renames or syncs its file,
// or a file system that has no unnamed files. What the child leaves on disk is real.
class SyscallTraps
{
public:
    enum class Trap
    {
        KillAtRename,
        KillAtSync,
        NoUnnamedFiles,
    };
    enum class Outcome
    {
        WorkSucceeded,
        WorkFailed,
        KilledByTrap,
        Other,
    };

    static Outcome run(std::initializer_list<Trap> traps, const std::function<bool()>& work);
};

} // namespace Velora::Test
