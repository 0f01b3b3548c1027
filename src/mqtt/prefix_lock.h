// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <memory>
#include <variant>

namespace hydravelon
{

// One program at a time publishes under a topic prefix on this host for this user: each
// numbers its readings ("seq") from its own queue, so two with different spools would send the
// same numbers under one topic, and a consumer would take one's readings for the other's
// duplicates. The lock is a flock on a file named after the prefix's client id; the system lets
// go of it however the program ends, a kill -9 included.
class TopicPrefixLock
{
public:
    struct Error {
        bool held = false; // another program holds it; otherwise the file could not be used
        QString message; // in Czech, one sentence
    };

    // Takes the lock of `prefix`: "<client id>.lock" in `folder` (the default spools' folder,
    // which every program of the user finds whatever spool it was given), creating the file and
    // the folder when missing.
    static std::variant<std::unique_ptr<TopicPrefixLock>, Error> Take(
        const QString& folder, const QString& prefix);
    ~TopicPrefixLock();
    TopicPrefixLock(const TopicPrefixLock&) = delete;
    TopicPrefixLock& operator=(const TopicPrefixLock&) = delete;

private:
    explicit TopicPrefixLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace hydravelon
