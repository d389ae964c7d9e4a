// Runs a program as on a file system without unnamed files: every open that asks for one
// (O_TMPFILE) fails with EOPNOTSUPP, as such a file system answers, and all else is left as it
// is. A seccomp filter does it in the kernel, so the program runs unchanged.
//
//     without_unnamed_files PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned kArchitecture = AUDIT_ARCH_I386;
#else
#error "the seccomp architecture of this machine is not known here"
#endif

// The flag bit that only an open asking for an unnamed file carries (O_TMPFILE also holds
// O_DIRECTORY, which every open of a folder carries).
constexpr unsigned kUnnamedFileBit = O_TMPFILE & ~O_DIRECTORY;

// The low half of a system call's argument (all the machines above are little-endian).
constexpr unsigned ArgumentOffset(int index)
{
    return static_cast<unsigned>(offsetof(seccomp_data, args) + index * sizeof(seccomp_data::args[0]));
}

// Fails the system call number with EOPNOTSUPP when its flags argument asks for an unnamed file.
void RefuseUnnamed(std::vector<sock_filter>& filter, unsigned number, int flagsArgument)
{
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(flagsArgument)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileBit, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
}

bool InstallFilter()
{
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    RefuseUnnamed(filter, __NR_openat, 2);
#ifdef __NR_open
    RefuseUnnamed(filter, __NR_open, 1);
#endif
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without privileges a filter is taken only from a process that can gain none.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("usage: without_unnamed_files PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (!InstallFilter()) {
        std::perror("without_unnamed_files: seccomp filter");
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::perror("without_unnamed_files: execv");
    return 127;
}
