// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "mqtt_settings.h"
#include "session_options.h"

#include <QString>
#include <optional>
#include <variant>

namespace hydravelon
{

// The publisher's settings from the options: nothing when --mqtt was not given. Any other MQTT
// option without --mqtt, a password file without a user, and a certificate authority for a
// connection without TLS (mqtt://) are wrong usage. The password file is read here (see
// ReadPasswordFile()); a password file or a certificate file that cannot be read ends the
// program with exit code 1, as a config file does, and a certificate file that is empty, holds
// no certificate or is no regular file is wrong usage. The default prefix names `hostName` and
// the options' device or port (DefaultTopicPrefix()).
// The spool's folder unless one is given: $STATE_DIRECTORY/mqtt/<client id> under systemd's
// StateDirectory=, else $XDG_STATE_HOME/hydravelon/mqtt/<client id> (~/.local/state/…).
QString DefaultSpoolDirectory(const QByteArray& clientId);

std::variant<std::optional<MqttSettings>, OptionsError> MqttSettingsOf(
    const SessionOptions& options, const QString& hostName);

} // namespace hydravelon
