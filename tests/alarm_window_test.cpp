// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "form1.h"
#include "meter_on_port.h"
#include "meter_session.h"
#include "qt_rs232.h"
#include "record_window.h"
#include "session_alarms.h"
#include "tick_clock.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;
using testing::Control;

// The first node under `node` in the accessibility tree whose name is `name`.
QAccessibleInterface* Find(QAccessibleInterface* node, const QString& name)
{
    if (!node)
        return nullptr;
    // Invisible nodes do not match, so a hidden banner or button counts as absent and Find gives
    // nullptr once the alarm is gone.
    if (node->text(QAccessible::Name) == name && !node->state().invisible)
        return node;
    // Depth first, children in order: the first match in that walk wins.
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = Find(node->child(i), name))
            return found;
    return nullptr;
}

class AlarmWindow : public ::testing::Test
{
protected:
    // Limit flowHigh 8, with the test clocks. Each shownChanged is counted so Acknowledge can wait
    // for a click that lands later. The record window watches these alarms, is shown, and the
    // record's session is begun before any Take.
    AlarmWindow()
    {
        AlarmLimits limits;
        limits.flowHigh = 8;
        alarms = std::make_unique<SessionAlarms>(session, limits, clocks);
        QObject::connect(
            alarms.get(), &SessionAlarms::shownChanged, alarms.get(), [this] { ++shownChanges; });
        window.WatchAlarms(*alarms);
        window.show();
        session.Record().BeginSession();
    }

    // A reading of `flow` taken `seconds` after noon.
    void Take(double seconds, double flow)
    {
        // The test clock is set first, so the reading's steady stamp and the alarms' wall clock
        // both fall at noon plus `seconds`: Take(1, 9.33) gives 12:00:01.
        clock.SetSeconds(seconds);
        const StampedReading stamped { Reading { flow * 7.5, flow, 7.5 },
            kNoon.addMSecs(qint64(seconds * 1000)), clock.Now().time_since_epoch() };
        // The record holds the reading before readingTaken's receivers run.
        session.Record().AddReading(stamped);
        Q_EMIT session.readingTaken(stamped);
    }

    // The record window's root node; its Name is the window title.
    QAccessibleInterface* Tree() { return QAccessible::queryAccessibleInterface(&window); }

    // Presses "Potvrdit" as a screen reader does; the button clicks a moment later.
    void Acknowledge()
    {
        QAccessibleInterface* button = Find(Tree(), u"Potvrdit"_qs);
        ASSERT_NE(button, nullptr);
        const int before = shownChanges;
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Waits until shownChanged has come at least once more; fails if it never does.
        ASSERT_TRUE(testing::WaitFor([&] { return shownChanges > before; }));
    }

    const QDateTime kNoon { QDate(2026, 12, 13), QTime(12, 0) };
    testing::TestClock clock;
    // Steady time from the test clock, and wall time as noon plus the test clock's elapsed
    // milliseconds. The third clock is the real QTime::currentTime.
    SessionClocks clocks { clock.Reader(),
        [this] { return kNoon.addMSecs(clock.SinceZero() / 1ms); }, &QTime::currentTime };
    testing::FakeRS232 line;
    MeterSession session { line, QLocale::c(), clocks };
    std::unique_ptr<SessionAlarms> alarms;
    int shownChanges = 0;
    // The Czech locale makes the banner read 9,33 with a comma, and accept "8,5" in a limit box.
    RecordWindow window { session.Record(), QLocale(QLocale::Czech, QLocale::CzechRepublic) };
};

TEST_F(AlarmWindow, TheBannerAndTitleTellAnAlarmUntilItIsAcknowledged)
{
    // 7.9 is below the limit of 8: no alarm, plain title.
    Take(0.5, 7.9);
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"Průběh měření");
    EXPECT_EQ(Find(Tree(), u"Alarm"_qs), nullptr);
    EXPECT_EQ(Find(Tree(), u"Potvrdit"_qs), nullptr);

    Take(1, 9.33);
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"ALARM – Průběh měření");
    QAccessibleInterface* banner = Find(Tree(), u"Alarm"_qs);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(QAccessible::Description),
        u"ALARM: Vysoký průtok 9,33 l/min (mez 8 l/min) od 12:00:01 – trvá");

    // Acknowledged while the flow stays high: shown as acknowledged.
    Acknowledge();
    EXPECT_EQ(Find(Tree(), u"Alarm"_qs)->text(QAccessible::Description),
        u"ALARM: Vysoký průtok 9,33 l/min (mez 8 l/min) od 12:00:01 – trvá, potvrzeno");
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"ALARM – Průběh měření");

    // Its cause ends: nothing is left to acknowledge.
    Take(4, 7.5);
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"Průběh měření");
    EXPECT_EQ(Find(Tree(), u"Alarm"_qs), nullptr);
    // The alarm lasted from 12:00:01 until the reading at 4 s: 3 s.
    EXPECT_EQ(Control<QLabel>(window, "AlarmFigures")->text(), u"Alarmy: 1, nejdelší 0:00:03");

    // Latched: an alarm whose cause ended stays until acknowledged.
    Take(5, 10);
    // 10 at 5 s starts a second alarm, and 7 at 6 s ends its cause. Unacknowledged, it stays shown
    // and keeps the title until acknowledged.
    Take(6, 7);
    EXPECT_EQ(Find(Tree(), u"Alarm"_qs)->text(QAccessible::Description),
        u"ALARM: Vysoký průtok 10 l/min (mez 8 l/min) od 12:00:05 – skončilo, nepotvrzeno");
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"ALARM – Průběh měření");
    Acknowledge();
    EXPECT_EQ(Tree()->text(QAccessible::Name), u"Průběh měření");
    EXPECT_EQ(Find(Tree(), u"Alarm"_qs), nullptr);
}

// A change of the flow unit tells the session anew; the session goes on, and so do its alarms,
// also where the record keeps no readings (as in the service).
TEST_F(AlarmWindow, AChangeOfTheUnitStartsNoNewSessionWhateverTheRecordKeeps)
{
    double seconds = 0;
    // Two passes: one with the window's history ceiling, and one where the record keeps no
    // readings. Each pass's times lie 10 s later than the last.
    for (const std::size_t ceiling : { ReadingHistory::kWindowCeiling, std::size_t { 0 } }) {
        SCOPED_TRACE(ceiling);
        seconds += 10;
        session.Record().KeepHistory(ceiling);
        session.Record().BeginSession();
        Take(seconds + 1, 9.33);
        // Count is 1 in both passes, so the BeginSession above starts the count afresh, while the
        // two unit changes below do not.
        ASSERT_EQ(alarms->Count(), 1);
        session.Record().SetFlowUnit(FlowUnit::PerHour);
        session.Record().SetFlowUnit(FlowUnit::PerMinute);
        EXPECT_EQ(alarms->Count(), 1);
        EXPECT_EQ(alarms->Shown().size(), 1U);
        // 7 ends the alarm, which stays latched until acknowledged, so the next pass starts with
        // nothing shown.
        Take(seconds + 2, 7);
        Acknowledge();
    }
}

TEST_F(AlarmWindow, TheLimitsAreTypedWithTheirLabelsAndWrongOnesAreRefused)
{
    auto* high = Control<QLineEdit>(window, "AlarmFlowHigh");
    // The fixture's flowHigh of 8.
    EXPECT_EQ(high->text(), u"8");
    const struct {
        const char* field;
        const char16_t* name;
    } fields[]
        = { { "AlarmFlowHigh", u"Průtok nad (l/min):" }, { "AlarmFlowLow", u"Průtok pod (l/min):" },
              { "AlarmVolume", u"Objem od (l):" }, { "AlarmSilence", u"Bez odečtu (s):" } };
    for (const auto& field : fields)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QLineEdit>(window, field.field))
                      ->text(QAccessible::Name),
            QString::fromUtf16(field.name));

    // setText does not emit editingFinished, so it is emitted by hand, as leaving the box would.
    const auto type = [this](const char* field, const QString& text) {
        auto* box = Control<QLineEdit>(window, field);
        box->setText(text);
        Q_EMIT box->editingFinished();
    };
    type("AlarmFlowHigh", u"8,5"_qs);
    type("AlarmSilence", u"30"_qs);
    EXPECT_EQ(alarms->Limits().flowHigh, 8.5);
    EXPECT_EQ(alarms->Limits().silenceSeconds, 30);
    auto* problem = Control<QLabel>(window, "AlarmLimitProblem");
    EXPECT_TRUE(problem->isHidden());

    // A low limit of 9 above the high 8.5, a negative volume and a silence of 0 are each refused.
    // The problem label shows, and the limits stay as they were.
    for (const auto& [field, text] : { std::pair("AlarmFlowLow", u"9"_qs),
             std::pair("AlarmVolume", u"-1"_qs), std::pair("AlarmSilence", u"0"_qs) }) {
        SCOPED_TRACE(field);
        type(field, text);
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(alarms->Limits().flowHigh, 8.5);
        EXPECT_FALSE(alarms->Limits().flowLow);
        EXPECT_EQ(alarms->Limits().silenceSeconds, 30);
        Control<QLineEdit>(window, field)->clear();
    }
    type("AlarmFlowHigh", QString());
    // Every box is now empty, including the silence box cleared in the loop. Any() is false, so
    // the 30 s silence that survived the refused 0 is gone too.
    EXPECT_FALSE(alarms->Limits().Any());
}

// The program's window: an alarm on a reading from the line opens the record window, whose title
// says so; the main window stays as it is.
TEST(AlarmInTheProgramsWindow, AnAlarmOpensTheRecordWindowWithItsBanner)
{
    testing::MeterOnPort meter;
    QtRS232 line;
    // A C locale, so the banner below reads 9.33333 with a point.
    Form1 form { line, [] {}, QLocale::c() };
    AlarmLimits limits;
    limits.flowHigh = 8;
    form.SetAlarmLimits(limits);
    form.show();
    const QString title = form.windowTitle();
    auto* constant = Control<QLineEdit>(form, "Text3");
    constant->setText(u"7.5"_qs);
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    // Nothing has been read yet, so there is no record window.
    ASSERT_EQ(testing::RecordWindowOf(), nullptr);

    // 57 / 7.5 = 7.6 l/min, below the limit of 8, so still no record window.
    meter.Write("57");
    ASSERT_TRUE(testing::WaitFor(
        [&] { return Control<QLineEdit>(form, "Text2")->text().contains(u"7.6"); }));
    EXPECT_EQ(testing::RecordWindowOf(), nullptr);
    // 70 / 7.5 = 9.33333 l/min, above 8: the alarm opens the record window.
    meter.Write("70");
    ASSERT_TRUE(testing::WaitFor([] {
        const QWidget* record = testing::RecordWindowOf();
        return record && record->isVisible();
    }));
    QWidget* record = testing::RecordWindowOf();
    EXPECT_EQ(record->windowTitle(), u"ALARM – Průběh měření");
    EXPECT_TRUE(Control<QLabel>(*record, "AlarmBanner")
                    ->text()
                    .startsWith(u"ALARM: Vysoký průtok 9.33333 l/min (mez 8 l/min) od "))
        << Control<QLabel>(*record, "AlarmBanner")->text().toStdString();
    // The record window's box shows the limit set on the form.
    EXPECT_EQ(Control<QLineEdit>(*record, "AlarmFlowHigh")->text(), u"8");
    EXPECT_EQ(form.windowTitle(), title);
}

} // namespace
} // namespace hydravelon
