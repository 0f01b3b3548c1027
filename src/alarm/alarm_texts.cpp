// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_texts.h"

#include "csv_format.h"
#include "figure_texts.h"
#include "session_figures.h"

#include <cmath>

namespace hydravelon
{

namespace
{

// The wall-clock time of day only, on a 24-hour clock, so an alarm that began on an earlier day
// shows no date.
QString Time(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Only a silence's seconds are rounded, to the millisecond: 42.51234 becomes 42.512. Flow and
// volume values pass through unchanged.
double Rounded(AlarmKind kind, double value)
{
    return kind == AlarmKind::Silence ? std::round(value * 1000) / 1000 : value;
}

} // namespace

// The final empty return is reached only by a value outside the four named kinds.
QString AlarmKindName(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::FlowHigh:
        return QStringLiteral("flow-high");
    case AlarmKind::FlowLow:
        return QStringLiteral("flow-low");
    case AlarmKind::Volume:
        return QStringLiteral("volume");
    case AlarmKind::Silence:
        return QStringLiteral("silence");
    }
    return {};
}

// Flow alarms follow the record's flow unit, while volume is always in litres and silence always
// in seconds.
QString AlarmUnit(AlarmKind kind, FlowUnit unit)
{
    switch (kind) {
    case AlarmKind::FlowHigh:
    case AlarmKind::FlowLow:
        return FlowUnitText(unit);
    case AlarmKind::Volume:
        return QStringLiteral("l");
    case AlarmKind::Silence:
        return QStringLiteral("s");
    }
    return {};
}

// The decimal mark is passed as '.', so the line does not depend on the user's locale.
QString AlarmNumber(AlarmKind kind, double value)
{
    return QString::fromLatin1(CsvNumber(Rounded(kind, value), '.'));
}

QString AlarmLine(const AlarmEvent& event, FlowUnit unit)
{
    const QString kind = AlarmKindName(event.kind);
    const QString unitText = AlarmUnit(event.kind, unit);
    const QString since = u" since " + Time(event.since);
    // An end line carries the value the alarm ended with rather than its limit. For silence, this
    // is the seconds it lasted, as Stopped and Reading compute it.
    if (!event.active)
        return u"ALARM END " + kind + u' ' + AlarmNumber(event.kind, event.value) + u' ' + unitText
            + since;
    // A silence is told by its limit: no reading for that long.
    if (event.kind == AlarmKind::Silence)
        return u"ALARM " + kind + u' ' + AlarmNumber(event.kind, event.limit) + u' ' + unitText
            + since;
    // The sign mirrors each kind's test in AlarmWatch: '>' for high flow, '<' for low flow, and
    // '>=' for volume, which starts at the limit itself. For example, 120.5 against a limit of 100
    // gives "ALARM volume 120.5 l >= 100 since 12:00:01".
    const char16_t* beyond = event.kind == AlarmKind::FlowHigh ? u" > "
        : event.kind == AlarmKind::FlowLow                     ? u" < "
                                                               : u" >= ";
    return u"ALARM " + kind + u' ' + AlarmNumber(event.kind, event.value) + u' ' + unitText
        + QString::fromUtf16(beyond) + AlarmNumber(event.kind, event.limit) + since;
}

QString AlarmBannerText(const ShownAlarm& alarm, FlowUnit unit, const QLocale& locale)
{
    const QString unitText = AlarmUnit(alarm.kind, unit);
    const auto number = [&](double value) -> QString {
        // The 'g' format with 15 significant digits in the given locale, so under a Czech locale
        // 9.33 shows as "9,33".
        return locale.toString(Rounded(alarm.kind, value), 'g', 15) + u' ' + unitText;
    };
    QString text;
    switch (alarm.kind) {
    case AlarmKind::FlowHigh:
        text = u"Vysoký průtok " + number(alarm.value) + u" (mez " + number(alarm.limit) + u')';
        break;
    case AlarmKind::FlowLow:
        text = u"Nízký průtok " + number(alarm.value) + u" (mez " + number(alarm.limit) + u')';
        break;
    case AlarmKind::Volume:
        text = u"Dosažený objem " + number(alarm.value) + u" (mez " + number(alarm.limit) + u')';
        break;
    case AlarmKind::Silence:
        text = u"Žádný odečet déle než " + number(alarm.limit);
        break;
    }
    // An ended alarm that is still shown is never acknowledged, because End and Acknowledge both
    // hide an acknowledged alarm once it is over. The ended case therefore needs no acknowledged
    // variant.
    text += u" od " + Time(alarm.since) + u" – ";
    if (alarm.active)
        text += alarm.acknowledged ? u"trvá, potvrzeno"_qs : u"trvá"_qs;
    else
        text += QStringLiteral("skončilo, nepotvrzeno");
    return text;
}

QString AlarmFiguresText(int count, MonotonicTime longest)
{
    // With no alarms, the longest duration is not shown at all.
    if (count == 0)
        return QStringLiteral("Alarmy: žádné");
    return u"Alarmy: " + QString::number(count) + u", nejdelší " + DurationText(longest);
}

} // namespace hydravelon
