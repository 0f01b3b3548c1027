// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Under ThreadSanitizer only. QProcess starts a program with clone(CLONE_VM | CLONE_VFORK): the
// child runs in the parent's memory until it execs. ThreadSanitizer's clone() interceptor does
// its bookkeeping for a forked child there too, on the parent's own thread state, which leaves
// the thread that started the process blind to its later mutex locks: every lock taken by the
// test's thread after a broker or a pseudo-terminal helper was started would go unseen, and the
// data the lock guards reported as raced. A clone that shares the memory goes straight to the C
// library; any other is still handed to ThreadSanitizer.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

namespace
{

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

Clone Find(const char* version)
{
    void* const found = version ? dlvsym(RTLD_NEXT, "clone", version) : dlsym(RTLD_NEXT, "clone");
    return reinterpret_cast<Clone>(found);
}

} // namespace

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list more;
    va_start(more, argument);
    auto* const parentTid = va_arg(more, pid_t*);
    auto* const tls = va_arg(more, void*);
    auto* const childTid = va_arg(more, pid_t*);
    va_end(more);
    // The C library's own, by its version; ThreadSanitizer's interceptor has none.
    static const Clone library = Find("GLIBC_2.2.5");
    static const Clone intercepted = Find(nullptr);
    const Clone real = (flags & CLONE_VM) != 0 ? library : intercepted;
    return real(function, stack, flags, argument, parentTid, tls, childTid);
}
