// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window on a pseudo-terminal through the real serial library: each reading is taken whole,
// on its own and at once, and goes into the recording with the time it arrived.

#include "form1.h"
#include "meter_on_port.h"
#include "qt_rs232.h"
#include "record_window.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace hydravelon
{
namespace
{

using testing::WaitFor;

using testing::Control;

// Keeps Timer1's ticks from running: what the window shows then came without a tick.
class NoTicks final : public QObject
{
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        return event->type() == QEvent::Timer;
    }
};

struct Row {
    QDateTime time;
    QString frequency;
};

class WindowReadings : public ::testing::Test
{
protected:
    WindowReadings()
    {
        form.show();
        QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
        form.OpenRecordWindow();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<RecordWindow*>(window))
                record = found;
        }
        if (!record || !record->RecordTo(csv))
            throw std::runtime_error("the recording did not start");
    }

    // The rows recorded so far.
    std::vector<Row> Rows() const
    {
        QFile file(csv);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        std::vector<Row> rows;
        for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() > 1) {
                rows.push_back(
                    { QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs),
                        QString::fromLatin1(fields[1]) });
            }
        }
        return rows;
    }
    std::vector<QString> Frequencies() const
    {
        std::vector<QString> frequencies;
        for (const Row& row : Rows())
            frequencies.push_back(row.frequency);
        return frequencies;
    }

    testing::MeterOnPort device;
    QTemporaryDir work;
    const QString csv = work.filePath(QStringLiteral("record.csv"));
    QtRS232 line;
    Form1 form { line, [] {}, QLocale::c() };
    QLineEdit* text1 = Control<QLineEdit>(form, "Text1");
    QTimer* timer1 = Control<QTimer>(form, "Timer1");
    RecordWindow* record = nullptr;
};

TEST_F(WindowReadings, AReadingAfterAQuietSpellIsShownWithoutWaitingForATick)
{
    // No clock can be put into Timer1, so its ticks are kept from running at all: the reading
    // can only come the moment the line falls quiet after it.
    NoTicks noTicks;
    timer1->installEventFilter(&noTicks);
    device.Write("57");
    EXPECT_TRUE(WaitFor([&] { return text1->text() == u" 57 Hz"; }));
    EXPECT_EQ(Frequencies(), std::vector<QString> { u"57"_qs });
    timer1->removeEventFilter(&noTicks);
    // Nothing is left that a tick would do: no timer wakes while the readings come.
    EXPECT_FALSE(timer1->isActive());
}

TEST_F(WindowReadings, ReadingsApartAreTwoRowsWrittenTogetherOne)
{
    // The second is written once the first was taken, so a quiet spell lies between them however
    // late the machine runs; the third comes in one piece, whatever the reads split it into.
    device.Write("57");
    ASSERT_TRUE(WaitFor([&] { return Rows().size() == 1; }));
    device.Write("58");
    ASSERT_TRUE(WaitFor([&] { return Rows().size() == 2; }));
    device.Write("5960");
    ASSERT_TRUE(WaitFor([&] { return text1->text() == u" 5960 Hz"; }));
    // A reading after it shows that nothing else came in between.
    device.Write("61");
    EXPECT_TRUE(WaitFor([&] { return Rows().size() >= 4 && text1->text() == u" 61 Hz"; }));
    EXPECT_EQ(Frequencies(), (std::vector<QString> { u"57"_qs, u"58"_qs, u"5960"_qs, u"61"_qs }));
}

TEST_F(WindowReadings, ReadingsThatCameWhileTheWindowWasBlockedAreEachARowWithItsOwnTime)
{
    // The meter paces its readings; a quiet spell of a quarter second parts each from the next.
    std::thread meter([this] {
        for (int value = 61; value <= 65; ++value) {
            device.Write(std::to_string(value));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    // The window's thread is blocked while they all come.
    meter.join();
    ASSERT_TRUE(WaitFor([&] { return text1->text() == u" 65 Hz"; }));
    // A reading after them shows that nothing else came in between.
    device.Write("99");
    ASSERT_TRUE(WaitFor([&] { return Rows().size() >= 6 && text1->text() == u" 99 Hz"; }));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back().frequency, u"99");
    rows.pop_back();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].frequency, QString::number(61 + static_cast<int>(i)));
        ASSERT_TRUE(rows[i].time.isValid());
        if (i > 0) {
            EXPECT_GT(rows[i].time, rows[i - 1].time);
        }
    }
    // They were taken within moments of each other; their times are when they came, 250 ms
    // apart (a wide margin for a busy machine).
    EXPECT_GE(rows.front().time.msecsTo(rows.back().time), 500);
}

TEST_F(WindowReadings, AFloodDoesNotStallTheWindowAndTheNextReadingComesThrough)
{
    std::atomic<bool> flooding = true;
    std::atomic<bool> heldBack = false; // the line took no more: the flood is ahead of the window
    std::thread flood([&] {
        std::string chunk;
        while (chunk.size() < 4096)
            chunk += "57\r\n";
        while (flooding) {
            if (device.Device().WriteSome(chunk) == 0) {
                heldBack = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    // The window's own timers go on beating while the line is full; a stalled window would beat
    // no more. About a hundred beats in two seconds on an idle machine.
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { beats += heldBack ? 1 : 0; });
    beat.start(20);
    EXPECT_TRUE(WaitFor([&] { return beats >= 25; }, 60000))
        << beats << " beats, the line " << (heldBack ? "held back" : "never full");
    flooding = false;
    flood.join();

    // The flood drains and readings come through again, each at its line end, as the meter that
    // flooded ends its readings.
    QTimer meter;
    QObject::connect(&meter, &QTimer::timeout, [this] { device.Device().WriteSome("58\r\n"); });
    meter.start(300);
    EXPECT_TRUE(WaitFor([&] { return text1->text() == u" 58 Hz"; }, 60000));
}

} // namespace
} // namespace hydravelon
