// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <mutex>
#include <utility>

namespace hydravelon
{

// The lock every posted call passes through on its way between threads (PostCall).
std::mutex& PostedCallLock();

// Runs the call on the receiver's thread from its event loop, as QMetaObject::invokeMethod
// with Qt::QueuedConnection does; a receiver deleted first takes the call with it unrun.
// Qt hands the call over under its own futex-based lock, which ThreadSanitizer cannot see in
// an uninstrumented Qt, so it would take the call's captures, written by the posting thread, for
// a race whenever it can no longer tell where they were written. The call is therefore posted
// under a std::mutex and takes it once more before it runs. Uncontended, that is two atomic
// operations a side.
template <typename Call> void PostCall(QObject* receiver, Call call)
{
    const std::lock_guard posting(PostedCallLock());
    QMetaObject::invokeMethod(
        receiver,
        [call = std::move(call)]() mutable {
            {
                const std::lock_guard posted(PostedCallLock());
            }
            call();
        },
        Qt::QueuedConnection);
}

} // namespace hydravelon
