/*
 * Forks a child, installs a seccomp filter in it and runs the work there, then reads from the wait
 * status how it ended. The filter is a small BPF program put together from the chosen traps: a
 * prologue that checks the architecture and loads the call number, a block per trapped call, and a
 * final "allow". A block relies on the call number being in the accumulator and must leave it
 * there for the next one.
 */
#include "tests/support/SyscallTraps.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Velora::Test {

namespace {

#if defined(__x86_64__)
constexpr unsigned ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// The low word of a system call's argument (the machines above are little-endian).
constexpr unsigned argument(int index)
{
    // Arguments are 64-bit slots after a 16-byte head, so argument(2) is 16 + 2 * 8 = 32.
    return unsigned(offsetof(seccomp_data, args) + index * sizeof(__u64));
}

void killOn(std::vector<sock_filter>& code, int number)
{
    // The last two numbers are how many instructions to skip on a match and on a mismatch: a match
    // falls into the kill, anything else steps over it.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(number), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
}

// An open asking for an unnamed file fails as on a file system without them.
void refuseUnnamedFiles(std::vector<sock_filter>& code, int number, int flagsArgument)
{
    // O_TMPFILE contains the O_DIRECTORY bit. Taking it out keeps plain directory opens from
    // looking like requests for an unnamed file.
    constexpr unsigned unnamed = unsigned(O_TMPFILE & ~O_DIRECTORY);
    // For another call number this skips the four instructions that look at the flags and lands on
    // the reload at the end. The 4 must change if instructions are added between.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(number), 0, 4));
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(flagsArgument)));
    code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, unnamed));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unnamed, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)));
    // The flags have replaced the call number in the accumulator, so it is loaded again for the
    // blocks that follow.
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, nr))));
}

bool install(std::initializer_list<SyscallTraps::Trap> traps)
{
    using Trap = SyscallTraps::Trap;
    std::vector<sock_filter> code;
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, arch))));
    // Call numbers differ between architectures, so calls of a foreign one are let through
    // unexamined. On a match the jump skips that "allow".
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, nr))));
    for (const Trap trap : traps) {
        switch (trap) {
        // Some architectures have no plain rename or open call, only the "at" variants, hence the
        // #ifdef here and below.
        case Trap::KillAtRename:
#ifdef __NR_rename
            killOn(code, __NR_rename);
#endif
            killOn(code, __NR_renameat);
            killOn(code, __NR_renameat2);
            break;
        case Trap::KillAtSync:
            killOn(code, __NR_fsync);
            killOn(code, __NR_fdatasync);
            break;
        case Trap::NoUnnamedFiles:
#ifdef __NR_open
            refuseUnnamedFiles(code, __NR_open, 1);
#endif
            refuseUnnamedFiles(code, __NR_openat, 2);
            break;
        }
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The program only points into code, which has to stay alive until the kernel has copied it in
    // prctl().
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    // Without root the kernel accepts a filter only after no_new_privs is set, so the order
    // matters.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

SyscallTraps::Outcome SyscallTraps::run(std::initializer_list<Trap> traps, const std::function<bool()>& work)
{
    // A seccomp filter cannot be removed once installed, so it goes into a child and the test
    // process stays unfiltered.
    const pid_t child = ::fork();
    if (child < 0)
        return Outcome::Other;
    if (child == 0) {
        // Status 3 sets a filter that could not be installed apart from the work's own 0 and 1; it
        // comes out as Outcome::Other.
        if (!install(traps))
            ::_exit(3);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // SECCOMP_RET_KILL_PROCESS shows up as death by SIGSYS, which tells a trap from a crash.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return Outcome::KilledByTrap;
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1)
        return WEXITSTATUS(status) == 0 ? Outcome::WorkSucceeded : Outcome::WorkFailed;
    return Outcome::Other;
}

} // namespace Velora::Test
