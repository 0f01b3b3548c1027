// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace hydravelon
{

// What the link to the broker is doing, for a view: the window's figures, standard error.
struct MqttLinkState {
    bool connected = false;
    QString reason; // in Czech, why it is not connected; empty while connected or before trying
    std::int64_t waiting = 0; // messages taken and not yet acknowledged by the broker
    std::int64_t dropped = 0; // messages let go, oldest first, because too many waited
    QString broker; // "host:port" of the broker in use or being tried; empty: the first given
    bool diskFailing = false; // the spool's disk takes nothing: messages wait in memory only
    bool operator==(const MqttLinkState&) const = default;
};

} // namespace hydravelon

Q_DECLARE_METATYPE(hydravelon::MqttLinkState)
