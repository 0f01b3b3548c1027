// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_texts.h"
#include "alarm_watch.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace hydravelon;
using namespace std::chrono_literals;

namespace
{

// Every moment's wall time is this noon plus the step's seconds, so the "since 12:00:01" in an
// expected line is read straight off the `at` of the step that started the alarm.
const QDateTime kNoon(QDate(2026, 12, 13), QTime(12, 0));

// Gives both clocks of one moment from seconds after noon. Steady time is 1000 s plus the seconds,
// so even At(0) lies well after the monotonic epoch, and the steady gap between two moments equals
// the gap in their seconds.
AlarmMoment At(double seconds)
{
    const auto steady
        = std::chrono::duration_cast<MonotonicTime>(std::chrono::duration<double>(1000 + seconds));
    // The milliseconds are truncated toward zero: At(129.9) is 129900 ms after noon, 12:02:09.900.
    return { steady, kNoon.addMSecs(qint64(seconds * 1000)) };
}

// Start, Read, Idle and Stop call Started, Reading, Idle and Stopped. Acknowledge calls
// Acknowledge, which gives no events, so its step can only check `shown`.
enum class Do { Start, Read, Idle, Stop, Acknowledge };

struct Step {
    double at = 0;
    Do what = Do::Read;
    // Without a value, the step is a reading that carries no flow.
    std::optional<double> flow;
    // Litres so far; only Read steps pass it to the watch.
    double volume = 0;
    QStringList told; // the service's lines of the events this step gives
    std::optional<QString> shown; // what is shown after it: "kind:state" by comma; unchecked: none
};

// One fresh AlarmWatch with `limits` runs all `steps` in order, so each step sees the state the
// earlier ones left.
struct Case {
    const char* name;
    AlarmLimits limits;
    std::vector<Step> steps;
};

// Shown() as "kind:active" or "kind:ended", with "+ack" when acknowledged, joined by commas in
// Shown()'s order. An acknowledged, lasting high flow gives "flow-high:active+ack"; nothing shown
// gives the empty text the cases write as u""_qs.
QString ShownText(const std::vector<ShownAlarm>& shown)
{
    QStringList parts;
    for (const ShownAlarm& alarm : shown)
        parts << AlarmKindName(alarm.kind) + u':' + (alarm.active ? u"active"_qs : u"ended"_qs)
                + (alarm.acknowledged ? u"+ack"_qs : QString());
    return parts.join(u',');
}

// Only the high flow limit and its delay are set; every other limit keeps AlarmLimits' default.
AlarmLimits High(double limit, double delay = 0)
{
    AlarmLimits limits;
    limits.flowHigh = limit;
    limits.delaySeconds = delay;
    return limits;
}

// `told` is compared on every step, so the empty default expects the reading to tell nothing.
// `shown` left out is not checked.
Step Read(double at, std::optional<double> flow, QStringList told = {},
    std::optional<QString> shown = std::nullopt, double volume = 0)
{
    return { at, Do::Read, flow, volume, std::move(told), std::move(shown) };
}

// A step with no flow and no volume, for the steps that are not readings.
Step Other(double at, Do what, QStringList told = {}, std::optional<QString> shown = std::nullopt)
{
    return { at, what, std::nullopt, 0, std::move(told), std::move(shown) };
}

} // namespace

// Each case is a session's readings with their times, and what each reading makes the alarms
// tell and show.
TEST(AlarmRules, ReadingsWithGivenTimesStartAndEndAlarms)
{
    // Low limit 1 with hysteresis 0.1. In its case, 1.1 is not above 1 + 0.1 and keeps the alarm;
    // 1.15 ends it.
    AlarmLimits low;
    low.flowLow = 1;
    low.hysteresis = 0.1;
    // In its case, 99.9 l tells nothing and 100 l starts the alarm, since it is reached. 100.5 l
    // does not start it again. The stop ends it, still telling the 100 l that started it.
    AlarmLimits volume;
    volume.volumeLitres = 100;
    // In its case, the idle at 0 tells nothing before any start. At 129.9, 29.9 s after the start
    // at 100, it still tells nothing. The reading at 130 starts the count again, so the alarm
    // comes at 160 "since 12:02:10". The reading at 172.5 ends it after 42.5 s, and after the stop
    // at 180 no idle tells anything.
    AlarmLimits silence;
    silence.silenceSeconds = 30;
    // In its case, the reading at 1 starts flow-high and also the silence count, so silence fires
    // at 11 since 12:00:01. The stop at 12 ends both (11 s). The start at 13 begins afresh, and
    // the second start at 15, with no stop, ends the lasting flow-high.
    AlarmLimits both = High(8);
    both.silenceSeconds = 10;
    // A high and a low limit together, so one reading can end one alarm and start the other, as 9
    // followed by 1 does.
    AlarmLimits range = High(8);
    range.flowLow = 2;

    // Delay trace, High(8, 3): 9 at 1 and 2, then 7.8 at 3, which is inside by the hysteresis and
    // starts the delay again. 9 at 4 starts it anew, and at 6 only 2 s have passed. At 7, 3 s
    // after 4, the alarm is told "since 12:00:04", the first reading beyond, not the moment it
    // fired.
    const std::vector<Case> cases {
        { "a flow above its limit starts at the first reading beyond, a flow on the limit or "
          "within the hysteresis keeps it, below the hysteresis ends it",
            High(8),
            {
                Other(0, Do::Start),
                Read(0.5, 7.99, {}, u""_qs),
                Read(1, 9.33, { u"ALARM flow-high 9.33 l/min > 8 since 12:00:01"_qs },
                    u"flow-high:active"_qs),
                Read(2, 8, {}, u"flow-high:active"_qs),
                Read(3, 7.84, {}),
                Read(4, 7.8, { u"ALARM END flow-high 7.8 l/min since 12:00:01"_qs },
                    u"flow-high:ended"_qs),
                Read(5, 8, {}, u"flow-high:ended"_qs),
            } },
        { "a delay counts from the first reading beyond, and a reading back inside by the "
          "hysteresis starts it again",
            High(8, 3),
            {
                Other(0, Do::Start),
                Read(1, 9),
                Read(2, 9),
                Read(3, 7.8, {}, u""_qs),
                Read(4, 9),
                Read(6, 9.5, {}, u""_qs),
                Read(7, 9.25, { u"ALARM flow-high 9.25 l/min > 8 since 12:00:04"_qs }),
            } },
        { "a reading on the limit or within the hysteresis does not start the delay again",
            High(8, 1),
            {
                Other(0, Do::Start),
                Read(0.0, 9),
                Read(0.2, 7.99),
                Read(0.4, 9),
                Read(0.6, 8),
                Read(0.8, 7.85, {}, u""_qs),
                Read(1.0, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:00"_qs }),
            } },
        { "a limit of 0 has no hysteresis below it: the flow back at 0 ends the alarm", High(0),
            {
                Other(0, Do::Start),
                Read(1, 0, {}, u""_qs),
                Read(2, 0.5, { u"ALARM flow-high 0.5 l/min > 0 since 12:00:02"_qs }),
                Read(3, 0, { u"ALARM END flow-high 0 l/min since 12:00:02"_qs },
                    u"flow-high:ended"_qs),
            } },
        { "a low flow ends above its limit by the hysteresis", low,
            {
                Other(0, Do::Start),
                Read(1, 1),
                Read(2, 0.5, { u"ALARM flow-low 0.5 l/min < 1 since 12:00:02"_qs }),
                Read(3, 1.1, {}),
                Read(4, 1.15, { u"ALARM END flow-low 1.15 l/min since 12:00:02"_qs }),
            } },
        { "a reading without a flow leaves the flow alarms as they are", range,
            {
                Other(0, Do::Start),
                Read(1, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:01"_qs }),
                Read(2, std::nullopt, {}, u"flow-high:active"_qs),
                Read(3, 1,
                    { u"ALARM END flow-high 1 l/min since 12:00:01"_qs,
                        u"ALARM flow-low 1 l/min < 2 since 12:00:03"_qs }),
            } },
        { "the volume starts its alarm when it reaches its limit; the stop ends it", volume,
            {
                Other(0, Do::Start),
                Read(1, 5, {}, std::nullopt, 99.9),
                Read(2, 5, { u"ALARM volume 100 l >= 100 since 12:00:02"_qs }, std::nullopt, 100),
                Read(3, 5, {}, std::nullopt, 100.5),
                Other(4, Do::Stop, { u"ALARM END volume 100 l since 12:00:02"_qs },
                    u"volume:ended"_qs),
            } },
        { "silence counts from the start and from each reading, only while measuring", silence,
            {
                Other(0, Do::Idle, {}),
                Other(100, Do::Start),
                Other(129.9, Do::Idle, {}),
                Read(130, 5),
                Other(159.9, Do::Idle, {}),
                Other(160, Do::Idle, { u"ALARM silence 30 s since 12:02:10"_qs },
                    u"silence:active"_qs),
                Other(170, Do::Idle, {}),
                Read(172.5, 5, { u"ALARM END silence 42.5 s since 12:02:10"_qs },
                    u"silence:ended"_qs),
                Other(180, Do::Stop, {}),
                Other(300, Do::Idle, {}),
            } },
        { "a stop ends every cause, and a start again begins afresh", both,
            {
                Other(0, Do::Start),
                Read(1, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:01"_qs }),
                Other(11, Do::Idle, { u"ALARM silence 10 s since 12:00:01"_qs }),
                Other(12, Do::Stop,
                    { u"ALARM END flow-high 9 l/min since 12:00:01"_qs,
                        u"ALARM END silence 11 s since 12:00:01"_qs },
                    u"flow-high:ended,silence:ended"_qs),
                Other(13, Do::Start),
                Read(14, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:14"_qs },
                    u"flow-high:active,silence:ended"_qs),
                Other(15, Do::Start, { u"ALARM END flow-high 9 l/min since 12:00:14"_qs }),
            } },
        { "an acknowledged alarm whose cause lasts stays shown as acknowledged; one whose cause "
          "ended goes",
            range,
            {
                Other(0, Do::Start),
                Read(1, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:01"_qs }),
                Other(2, Do::Acknowledge, {}, u"flow-high:active+ack"_qs),
                Read(3, 7, { u"ALARM END flow-high 7 l/min since 12:00:01"_qs }, u""_qs),
                Read(4, 1, { u"ALARM flow-low 1 l/min < 2 since 12:00:04"_qs },
                    u"flow-low:active"_qs),
                Read(5, 5, { u"ALARM END flow-low 5 l/min since 12:00:04"_qs },
                    u"flow-low:ended"_qs),
                Read(6, 9, { u"ALARM flow-high 9 l/min > 8 since 12:00:06"_qs },
                    u"flow-high:active,flow-low:ended"_qs),
                Other(7, Do::Acknowledge, {}, u"flow-high:active+ack"_qs),
                Read(8, 1,
                    { u"ALARM END flow-high 1 l/min since 12:00:06"_qs,
                        u"ALARM flow-low 1 l/min < 2 since 12:00:08"_qs },
                    u"flow-low:active"_qs),
            } },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch per case, so no alarm, count or silence timer carries from one case to the
        // next.
        AlarmWatch watch(c.limits);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            // Stays empty for Acknowledge, so that step must tell nothing.
            std::vector<AlarmEvent> events;
            switch (step.what) {
            case Do::Start:
                events = watch.Started(At(step.at));
                break;
            case Do::Read:
                events = watch.Reading(At(step.at), step.flow, step.volume);
                break;
            case Do::Idle:
                events = watch.Idle(At(step.at));
                break;
            case Do::Stop:
                events = watch.Stopped(At(step.at));
                break;
            case Do::Acknowledge:
                // Its effect shows only in Shown(). In its case, the acknowledged flow-high stays
                // as "+ack" while the flow is high, and leaves Shown() entirely once the reading
                // of 7 ends it.
                watch.Acknowledge();
                break;
            }
            QStringList told;
            // Per-minute lines, as the expected texts' "l/min" require.
            for (const AlarmEvent& event : events)
                told << AlarmLine(event, FlowUnit::PerMinute);
            EXPECT_EQ(told, step.told);
            // Checked only where the step gives the text.
            if (step.shown) {
                EXPECT_EQ(ShownText(watch.Shown()), *step.shown);
            }
        }
    }
}

TEST(AlarmRules, ChangedLimitsEndTheirAlarmAndAreJudgedFromTheNextReading)
{
    AlarmWatch watch(High(8));
    watch.Started(At(0));
    ASSERT_EQ(watch.Reading(At(1), 9, 0).size(), 1u);
    AlarmLimits same = High(8);
    same.volumeLitres = 50;
    // The high flow limit is unchanged (only the volume limit is new), so the lasting alarm goes
    // on and nothing is told.
    EXPECT_TRUE(watch.SetLimits(same, At(2)).empty());

    // Raising the limit to 10 ends the alarm judged against 8, with one event that is no longer
    // active.
    const auto ended = watch.SetLimits(High(10), At(3));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].active);
    // 9 is not beyond the new limit of 10; 11 at 5 s starts an alarm that tells limit 10.
    EXPECT_TRUE(watch.Reading(At(4), 9, 0).empty());
    const auto raised = watch.Reading(At(5), 11, 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].limit, 10);
}

TEST(AlarmRules, TheSessionCountsItsAlarmsAndTheLongest)
{
    AlarmWatch watch(High(8));
    watch.Started(At(0));
    EXPECT_EQ(AlarmFiguresText(watch.Count(), watch.Longest()), u"Alarmy: žádné");
    watch.Reading(At(1), 9, 0);
    // The first alarm lasts from 1 s to 66 s: 65 s, shown as 0:01:05.
    watch.Reading(At(66), 7, 0); // 65 s
    watch.Reading(At(70), 9, 0);
    // The second alarm, from 70 s, is still shorter than 65 s, so the figures keep 0:01:05.
    watch.Reading(At(80), 9, 0); // lasts, 10 s so far
    EXPECT_EQ(watch.Count(), 2);
    EXPECT_EQ(AlarmFiguresText(watch.Count(), watch.Longest()), u"Alarmy: 2, nejdelší 0:01:05");
    watch.Idle(At(200)); // the lasting one is now the longest
    // 200 − 70 = 130 s: the lasting alarm is counted up to the idle and now beats the ended 65 s.
    EXPECT_EQ(watch.Longest(), 130s);
    watch.Stopped(At(200));
    watch.Started(At(300));
    // A new start after the stop resets both the count and the longest duration.
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Longest(), 0s);
}

TEST(AlarmTexts, TheBannerTellsKindValueLimitSinceAndState)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    const QDateTime since = At(1).wall;
    struct Row {
        ShownAlarm alarm;
        FlowUnit unit;
        const char16_t* text;
    };
    // In each row the two booleans pair with the state text: true,false "trvá"; true,true "trvá,
    // potvrzeno"; false,false "skončilo, nepotvrzeno". The Czech locale gives the decimal comma.
    // The silence row's 30.0004 is shown as 30 s, with no limit in brackets.
    const Row rows[] {
        { { AlarmKind::FlowHigh, since, 9.33, 8, true, false }, FlowUnit::PerMinute,
            u"Vysoký průtok 9,33 l/min (mez 8 l/min) od 12:00:01 – trvá" },
        { { AlarmKind::FlowLow, since, 0.5, 1, true, true }, FlowUnit::PerHour,
            u"Nízký průtok 0,5 l/h (mez 1 l/h) od 12:00:01 – trvá, potvrzeno" },
        { { AlarmKind::Volume, since, 120.5, 100, false, false }, FlowUnit::PerMinute,
            u"Dosažený objem 120,5 l (mez 100 l) od 12:00:01 – skončilo, nepotvrzeno" },
        { { AlarmKind::Silence, since, 30.0004, 30, true, false }, FlowUnit::PerMinute,
            u"Žádný odečet déle než 30 s od 12:00:01 – trvá" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(AlarmBannerText(row.alarm, row.unit, czech), QString::fromUtf16(row.text));
}
