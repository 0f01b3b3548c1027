// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "local_time.h"

#include "local_time_system.h"

namespace hydravelon
{

QDateTime LocalTimeAt(const QDateTime& time)
{
    const qint64 instant = time.toMSecsSinceEpoch();
    // The zone's offset at the instant, from the system at once when it can tell.
    const qint64 millisecond = (instant % 1000 + 1000) % 1000;
    if (const auto offset = system::UtcOffsetAt((instant - millisecond) / 1000))
        return QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, *offset);
    // Otherwise Qt's look-up: the instant turned into the zone's date and time. The offset is
    // how far that is from the instant, read as if it were UTC.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
    const qint64 shifted = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(
        instant, Qt::OffsetFromUTC, static_cast<int>((shifted - instant) / 1000));
}

} // namespace hydravelon
