// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "alarm_watch.h"
#include "flow_unit.h"

#include <QLocale>
#include <QString>

namespace hydravelon
{

// "flow-high", "flow-low", "volume", "silence": the kind in the service's lines and on the broker.
QString AlarmKindName(AlarmKind kind);
// The unit of an alarm's value and limit: the flow's ("l/min"), "l" or "s".
QString AlarmUnit(AlarmKind kind, FlowUnit unit);
// A value or limit with a decimal point, as few digits as read back to it; the seconds without a
// reading to the millisecond.
QString AlarmNumber(AlarmKind kind, double value);

// The service's line on standard error:
//   ALARM flow-high 9.33 l/min > 8 since 12:00:01       ALARM END flow-high 7.8 l/min since
//   12:00:01 ALARM flow-low 0.5 l/min < 1 since 12:00:01         ALARM END flow-low 1.1 l/min since
//   … ALARM volume 120.5 l >= 100 since 12:00:01          ALARM END volume 0 l since … ALARM
//   silence 30 s since 12:00:01                   ALARM END silence 42.5 s since …
// An end tells the value it ended with (for silence, how long it lasted).
QString AlarmLine(const AlarmEvent& event, FlowUnit unit);

// The record window's banner line of a shown alarm, in Czech with the locale's numbers:
// "Vysoký průtok 9,33 l/min (mez 8 l/min) od 12:00:01 – trvá".
QString AlarmBannerText(const ShownAlarm& alarm, FlowUnit unit, const QLocale& locale);

// The figures' line on the session's alarms: "Alarmy: 2, nejdelší 0:01:05"; "Alarmy: žádné".
QString AlarmFiguresText(int count, MonotonicTime longest);

} // namespace hydravelon
