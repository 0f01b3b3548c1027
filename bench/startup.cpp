// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up of the window as the program starts it: from the moment the launcher started this
// process (CLOCK_MONOTONIC nanoseconds, the first argument) to the window shown, then the
// resident memory after a few idle seconds. Built like the program, with the same libraries;
// bench/startup_figures.sh runs it many times.
#include "form1.h"
#include "qt_rs232.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{

long long MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const long long launched = std::atoll(argv[1]);
    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, [] {});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    const double startupMs = static_cast<double>(MonotonicNs() - launched) / 1e6;
    QTest::qWait(3000);
    std::printf("%.1f %.1f\n", startupMs, ResidentMb());
    return 0;
}
