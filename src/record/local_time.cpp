// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "local_time.h"

namespace hydravelon
{

QDateTime LocalTimeAt(const QDateTime& time)
{
    const qint64 instant = time.toMSecsSinceEpoch();
    // The one look-up: the instant turned into the zone's date and time. The offset is how far
    // that is from the instant, read as if it were UTC.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
    const qint64 shifted = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(
        instant, Qt::OffsetFromUTC, static_cast<int>((shifted - instant) / 1000));
}

} // namespace hydravelon
