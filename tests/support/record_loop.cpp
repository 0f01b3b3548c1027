// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Records readings to the CSV file given, one after another, until it is killed: the real
// recording on a real file, for the tests that kill it in the middle. Each reading carries a
// running number as its frequency. Prints "ready" once the first line is written; a recording
// that does not start says why on standard error.
#include "measurement_record.h"

#include <QDateTime>
#include <QLocale>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    hydravelon::MeasurementRecord record;
    record.BeginSession();
    if (!record.StartRecording(QString::fromLocal8Bit(argv[1]), QLocale::c())) {
        std::fputs(record.RecordingFailure().toUtf8().append('\n').constData(), stderr);
        return 1;
    }
    for (long number = 0;; ++number) {
        const hydravelon::Reading reading { double(number), number / 7.5, 7.5 };
        record.AddReading(
            { reading, QDateTime::currentDateTime(), std::chrono::milliseconds(100 * number) });
        if (!record.IsRecording())
            return 1;
        if (number == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
