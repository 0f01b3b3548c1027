// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>

namespace hydravelon
{

// The local date and time at `time`, with the offset from UTC the system's zone has at that
// moment fixed in it (Qt::OffsetFromUTC), found with a single look-up of the zone. A reading is
// stamped with it once; its CSV line, its MQTT message and the record then read the offset from
// the stamp instead of asking the zone again, as a QDateTime in Qt::LocalTime would for its
// offset, its text and every sum. The zone's file is looked at again when TZ changed and at
// most once a second otherwise, so that a zone changed on the machine counts from then on.
QDateTime LocalTimeAt(const QDateTime& time);

} // namespace hydravelon
