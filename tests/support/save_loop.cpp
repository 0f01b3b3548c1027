// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Saves readings into HYDRAVELON.TXT in the given folder, one after another, until it is killed:
// the real save on a real file, for the tests that kill it in the middle. Each line carries a
// running number as its frequency and the label as its flow. Prints "ready" once the first line
// is written.
#include "conversions.h"
#include "save_reading.h"

#include <QDir>
#include <QString>
#include <QTime>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    hydravelon::ReadOutTexts shown { {}, QString::fromLocal8Bit(argv[2]), QStringLiteral("7.5") };
    for (long number = 0;; ++number) {
        shown.frequency = u' ' + QString::number(number) + u" Hz";
        const QString timeOfDay = hydravelon::TimeOfDayText(QTime::currentTime());
        if (!hydravelon::SaveLogLine(hydravelon::LogLine(timeOfDay, shown)).saved)
            return 1;
        if (number == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
