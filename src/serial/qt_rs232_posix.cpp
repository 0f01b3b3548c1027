// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_rs232.h"
#include "qt_rs232_system.h"

#include <QFile>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon::system
{

namespace
{

// Every QtRS232 that lives.
std::set<QtRS232*>& LiveLibraries()
{
    static std::set<QtRS232*> libraries;
    return libraries;
}

// The reader's thread of each is ended here too, before the statics it uses go.
void ShutDownEveryLibrary()
{
    for (QtRS232* library : LiveLibraries())
        library->Shutdown();
}

} // namespace

std::optional<LineFailure::Kind> DeviceProblem(const QString& device)
{
    if (device.isEmpty()) // a link that leads nowhere
        return LineFailure::Kind::NoDevice;
    const QByteArray path = QFile::encodeName(device);
    struct stat status {
    };
    if (::stat(path.constData(), &status) != 0)
        return LineFailure::Kind::NoDevice;
    if (!S_ISCHR(status.st_mode))
        return LineFailure::Kind::NotADevice;
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return LineFailure::Kind::AccessDenied;
    return std::nullopt;
}

void ShutDownAtExit(QtRS232& library)
{
    LiveLibraries().insert(&library);
    // Registered after the set came into being, so it runs before the set is destroyed.
    [[maybe_unused]] static const bool registered = std::atexit(&ShutDownEveryLibrary) == 0;
}

void NoLongerAtExit(QtRS232& library)
{
    LiveLibraries().erase(&library);
}

} // namespace hydravelon::system
