// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurement_record.h"
#include "picture.h"
#include "record_window.h"
#include "recording_window.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace hydravelon
{
namespace
{

using testing::Control;
using testing::WaitFor;

const QLocale kCzech(QLocale::Czech, QLocale::Czechia);

// Five readings with a gap of 10 s after the third, and a last line a kill cut short. The
// volume_L column is the file's own and is shown as it is.
const QByteArray kNight("time;frequency_Hz;flow;constant;volume_L\r\n"
                        "2026-12-12T22:00:00.000+01:00;50;6,66667;7,5;0\r\n"
                        "2026-12-12T22:00:01.000+01:00;55;7,33333;7,5;0,11667\r\n"
                        "2026-12-12T22:00:02.000+01:00;60;8;7,5;0,24\r\n"
                        "2026-12-12T22:00:12.000+01:00;45;6;7,5;0,24\r\n"
                        "2026-12-12T22:00:13.000+01:00;40;5,33333;7,5;0,33\r\n"
                        "2026-12-12T22:00:1");

QString Write(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString TextOf(const QWidget& window, const char* name)
{
    return Control<QLabel>(window, name)->text();
}

// Each stretch of the line in the flow's colour, as its first and last second after 22:00.
std::vector<std::pair<int, int>> FlowStretches(const QWidget& window)
{
    QChart* chart = Control<QChartView>(window, "Plot")->chart();
    const QColor flowColor = qobject_cast<QLineSeries*>(chart->series().at(1))->pen().color();
    const double start = double(
        QDateTime::fromString(u"2026-12-12T22:00:00+01:00"_qs, Qt::ISODate).toMSecsSinceEpoch());
    std::vector<std::pair<int, int>> stretches;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (line && line->isVisible() && line->pen().color() == flowColor && line->count() > 0)
            stretches.emplace_back(int(std::lround((line->points().first().x() - start) / 1000)),
                int(std::lround((line->points().last().x() - start) / 1000)));
    }
    std::sort(stretches.begin(), stretches.end());
    return stretches;
}

TEST(RecordingWindowTest, ShowsTheFiguresAndTheLineOfAKnownRecording)
{
    QTemporaryDir folder;
    const QString path = Write(folder, "noc.csv", kNight);
    RecordingWindow window(kCzech);
    window.show();
    window.Open(path);
    ASSERT_TRUE(WaitFor([&] { return !window.IsReading(); }, 20000));

    EXPECT_EQ(window.windowTitle(), u"noc.csv – Záznam měření");
    const struct {
        const char* label;
        const char16_t* text;
    } figures[] = {
        { "Readings", u"5" },
        { "Duration", u"0:00:13" },
        { "FrequencyMinimum", u"40" },
        { "FrequencyMean", u"50" },
        { "FrequencyMaximum", u"60" },
        { "FlowMinimum", u"5,33333" },
        { "FlowMean", u"6,66667" },
        { "FlowMaximum", u"8" },
        { "Volume", u"0,33" },
    };
    for (const auto& figure : figures) {
        SCOPED_TRACE(figure.label);
        EXPECT_EQ(TextOf(window, figure.label), QString::fromUtf16(figure.text));
    }
    // On this computer's clock, as the time axis shows it.
    const QDateTime start = QDateTime::fromString(u"2026-12-12T22:00:00+01:00"_qs, Qt::ISODate);
    EXPECT_TRUE(TextOf(window, "Start").endsWith(start.toLocalTime().toString(u"HH:mm:ss")))
        << TextOf(window, "Start").toStdString();
    // The torn line is left out, and said.
    auto* message = Control<QLabel>(window, "Message");
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith(u"Poslední řádek (7) je neúplný"))
        << message->text().toStdString();
    EXPECT_EQ(message->accessibleDescription(), message->text());
    // The line breaks across the 10 s gap.
    EXPECT_EQ(FlowStretches(window), (std::vector<std::pair<int, int>> { { 0, 2 }, { 12, 13 } }));
    EXPECT_FALSE(Control<QProgressBar>(window, "ReadingProgress")->isVisible());
    EXPECT_FALSE(Control<QPushButton>(window, "ShowWhole")->isEnabled());
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(HYDRAVELON_RECORDING_SCREENSHOT)));
    EXPECT_TRUE(testing::ShowsTheWholeWindow(picture, window));
}

// "Otevřít záznam…" opens each recording in a window of its own beside the record window; another
// program's file is refused there with why, in red and for a screen reader.
TEST(RecordingWindowTest, TheRecordWindowOpensRecordingsEachInAWindowOfItsOwn)
{
    QTemporaryDir folder;
    const QString night = Write(folder, "noc.csv", kNight);
    const QString foreign = Write(folder, "ceny.csv", "datum,cena\n2026-12-12,15\n");
    MeasurementRecord record;
    RecordWindow recordWindow(record, kCzech);
    recordWindow.show();
    EXPECT_EQ(Control<QPushButton>(recordWindow, "OpenRecording")->text(), u"Otevřít záznam…");

    QPointer<RecordingWindow> first = recordWindow.OpenRecording(night);
    QPointer<RecordingWindow> second = recordWindow.OpenRecording(foreign);
    ASSERT_TRUE(WaitFor([&] { return !first->IsReading() && !second->IsReading(); }, 20000));
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_EQ(TextOf(*first, "Readings"), u"5");
    EXPECT_EQ(second->windowTitle(), u"ceny.csv – Záznam měření");
    auto* refusal = Control<QLabel>(*second, "Message");
    EXPECT_TRUE(refusal->text().startsWith(u"Soubor není záznam měření: řádek 1 „datum,cena“"))
        << refusal->text().toStdString();
    EXPECT_EQ(refusal->accessibleDescription(), refusal->text());
    EXPECT_FALSE(record.SessionRuns()); // nothing was measured or recorded
    EXPECT_FALSE(record.IsRecording());

    // Closing one leaves the other; the record window takes the rest with it.
    first->close();
    EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_FALSE(second.isNull());
}

} // namespace
} // namespace hydravelon
