// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurement_record.h"
#include "picture.h"
#include "record_window.h"
#include "recording_file.h"
#include "recording_window.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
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

// Lines no measurement has are left out of the figures and the plot, and the window says how many
// and which was the first; the figures show no "nan" and no duration of centuries.
TEST(RecordingWindowTest, SaysWhichLinesItLeftOutAndShowsTheRest)
{
    QTemporaryDir folder;
    QByteArray bytes = kNight.left(kNight.lastIndexOf('\n') + 1);
    bytes.insert(
        bytes.indexOf("2026-12-12T22:00:01"), "2026-12-12T22:00:00.500+01:00;nan;inf;7,5;0\r\n");
    bytes += "0001-01-01T00:00:00.000+01:00;50;6;7,5;1e308\r\n"
             "9999-12-31T23:00:00.000+01:00;50;6;7,5;0\r\n";
    const QString path = Write(folder, "spatny.csv", bytes);
    RecordingWindow window(kCzech);
    window.show();
    window.Open(path);
    ASSERT_TRUE(WaitFor([&] { return !window.IsReading(); }, 20000));

    EXPECT_EQ(TextOf(window, "Readings"), u"5");
    EXPECT_EQ(TextOf(window, "Duration"), u"0:00:13");
    EXPECT_EQ(TextOf(window, "FrequencyMean"), u"50");
    EXPECT_EQ(TextOf(window, "FlowMaximum"), u"8");
    EXPECT_EQ(TextOf(window, "Volume"), u"0,33");
    auto* message = Control<QLabel>(window, "Message");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(),
        u"Graf a údaje vynechávají řádky s hodnotami, jaké měření mít nemůže (počet: 3), první "
        u"je řádek 3 „2026-12-12T22:00:00.500+01:00;nan;inf;7,5;0“ (pole frequency_Hz není "
        u"konečné číslo)."_qs);
    EXPECT_EQ(message->accessibleDescription(), message->text());
    EXPECT_EQ(FlowStretches(window), (std::vector<std::pair<int, int>> { { 0, 2 }, { 12, 13 } }));
}

// Numbers and dates stand among Czech texts: under an English locale 7200 readings are not
// "7,200", which a Czech reads as seven point two, and the start is no "12 Dec 2026".
TEST(RecordingWindowTest, ShowsCzechFormsWhateverTheLocale)
{
    QTemporaryDir folder;
    QByteArray bytes("time,frequency_Hz,flow,constant,volume_L\r\n");
    const QDateTime start = QDateTime::fromString(u"2026-12-12T12:00:00+00:00"_qs, Qt::ISODate);
    for (int i = 0; i < 7200; ++i)
        bytes += start.addSecs(i).toString(u"yyyy-MM-ddTHH:mm:ss.zzz+00:00").toLatin1()
            + ",1234.5,2000.25,7.5," + QByteArray::number(i) + "\r\n";
    const QString path = Write(folder, "dve-hodiny.csv", bytes);
    const QLocale before;
    for (const QLocale& locale :
        { QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates) }) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        RecordingWindow window(locale);
        window.show();
        window.Open(path);
        ASSERT_TRUE(WaitFor([&] { return !window.IsReading(); }, 20000));
        EXPECT_EQ(TextOf(window, "Readings"), u"7\u00a0200"_qs);
        EXPECT_EQ(TextOf(window, "FrequencyMean"), u"1\u00a0234,5"_qs);
        EXPECT_EQ(TextOf(window, "FlowMaximum"), u"2\u00a0000,25"_qs);
        EXPECT_EQ(TextOf(window, "Volume"), u"7\u00a0199"_qs);
        EXPECT_EQ(TextOf(window, "Duration"), u"1:59:59");
        const QString date = start.toLocalTime().toString(u"dd.MM.yy");
        EXPECT_TRUE(TextOf(window, "Start").startsWith(date + u' '))
            << TextOf(window, "Start").toStdString();
        EXPECT_EQ(
            Control<QChartView>(window, "Plot")->chart()->locale().language(), QLocale::Czech);
    }
    QLocale::setDefault(before);
}

// "Zrušit", closing the window and its end end a reading at once, even one whose read hangs in
// the system and never looks at the cancel: the window neither waits for it but a moment nor
// hears from it again.
TEST(RecordingWindowTest, ACancelACloseOrTheEndEndsAReadThatHangsAtOnce)
{
    struct Held {
        std::mutex lock;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
        int ended = 0;
    };
    const auto held = std::make_shared<Held>();
    const auto hangingRead = [held](const QString&, const ReadingWatch&) -> RecordingRead {
        std::unique_lock lock(held->lock);
        ++held->started;
        held->changed.notify_all();
        held->changed.wait(lock, [&] { return held->released; });
        ++held->ended;
        held->changed.notify_all();
        return RecordingRefusal { QStringLiteral("too late") };
    };
    const auto started = [&held](int count) {
        std::unique_lock lock(held->lock);
        return held->changed.wait_for(
            lock, std::chrono::seconds(20), [&] { return held->started == count; });
    };
    const auto release = [&held] {
        const std::lock_guard lock(held->lock);
        held->released = true;
        held->changed.notify_all();
    };
    // A window that waited for the reads would wait for ever: they are let go after a while,
    // so that the test can tell how long the window's end took.
    constexpr auto kRescue = std::chrono::seconds(20);
    std::thread rescuer([&] {
        std::unique_lock lock(held->lock);
        if (!held->changed.wait_for(lock, kRescue, [&] { return held->released; })) {
            held->released = true;
            held->changed.notify_all();
        }
    });
    const auto joined = qScopeGuard([&] {
        release();
        rescuer.join();
    });
    QElapsedTimer ending;
    {
        RecordingWindow window(kCzech);
        window.show();
        int ended = 0;
        QObject::connect(&window, &RecordingWindow::readingEnded, [&ended] { ++ended; });
        window.Open(u"/nikde/noc.csv"_qs, hangingRead);
        ASSERT_TRUE(started(1));
        EXPECT_TRUE(window.IsReading());
        auto* cancel = Control<QPushButton>(window, "CancelReading");
        ASSERT_TRUE(cancel->isVisible() && cancel->isEnabled());
        cancel->click();
        // At once, not once the read returns.
        EXPECT_FALSE(window.IsReading());
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(Control<QProgressBar>(window, "ReadingProgress")->isVisible());
        EXPECT_EQ(TextOf(window, "Message"), u"Načítání záznamu bylo zrušeno.");

        // Another file opens meanwhile; a close ends it at once too.
        window.Open(u"/nikde/den.csv"_qs, hangingRead);
        ASSERT_TRUE(started(2));
        EXPECT_TRUE(window.IsReading());
        window.close();
        EXPECT_FALSE(window.IsReading());
        EXPECT_EQ(ended, 2);

        // The last one is still reading when the window goes.
        RecordingWindow last(kCzech);
        last.Open(u"/nikde/rano.csv"_qs, hangingRead);
        ASSERT_TRUE(started(3));
        EXPECT_TRUE(last.IsReading());
        ending.start();
    }
    const qint64 endedIn = ending.elapsed();
    EXPECT_LT(endedIn, 10000) << "the windows waited for their reads";
    {
        const std::lock_guard lock(held->lock);
        EXPECT_EQ(held->ended, 0);
    }
    release();
    // The threads end on their own once their reads return, telling no window.
    std::unique_lock lock(held->lock);
    EXPECT_TRUE(
        held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return held->ended == 3; }));
    lock.unlock();
    QCoreApplication::processEvents();
}

// A FIFO, a device or a folder is no recording: it is refused at once, without waiting for a
// writer that never comes.
TEST(RecordingWindowTest, RefusesAFifoADeviceOrAFolderAtOnce)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("f.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder.filePath(QStringLiteral("odkaz.csv"));
    ASSERT_TRUE(QFile::link(fifo, link));
    const struct {
        QString path;
        const char16_t* says;
    } cases[] = {
        { fifo, u"Soubor nejde otevřít jako záznam měření: je to roura (FIFO)." },
        { link, u"Soubor nejde otevřít jako záznam měření: je to roura (FIFO)." },
        { u"/dev/zero"_qs, u"Soubor nejde otevřít jako záznam měření: je to zařízení." },
        { folder.path(), u"Soubor nejde otevřít jako záznam měření: je to složka." },
        { folder.filePath(u"neni.csv"_qs), u"Soubor nejde otevřít: neexistuje." },
    };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.path.toStdString());
        RecordingWindow window(kCzech);
        window.show();
        window.Open(tried.path);
        ASSERT_TRUE(WaitFor([&] { return !window.IsReading(); }, 20000));
        auto* message = Control<QLabel>(window, "Message");
        EXPECT_EQ(message->text(), QString::fromUtf16(tried.says));
        EXPECT_TRUE(message->isVisible());
    }
}

} // namespace
} // namespace hydravelon
