// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_options.h"

#include "mqtt_messages.h"
#include "password_file.h"

#include <QFile>
#include <QFileInfo>

namespace hydravelon
{

namespace
{

OptionsError WrongUsage(const QString& message)
{
    return { OptionsError::Kind::WrongUsage, message };
}

OptionsError Unreadable(const QString& message)
{
    return { OptionsError::Kind::Unreadable, message };
}

// Why the certificate file cannot be used, or nothing. Only whether it can be read is checked
// here; what it holds the TLS library judges when it connects.
std::optional<QString> CertificateProblem(const QString& path)
{
    const QString start = u"Soubor s certifikáty autorit " + path + u" nelze přečíst: ";
    const QFileInfo info(path);
    if (!info.exists())
        return start + u"neexistuje.";
    if (info.isDir())
        return start + u"je to složka.";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return start
            + (info.isReadable() ? file.errorString() + u'.'
                                 : QStringLiteral("chybí právo ke čtení."));
    return std::nullopt;
}

} // namespace

std::variant<std::optional<MqttSettings>, OptionsError> MqttSettingsOf(
    const SessionOptions& options, const QString& hostName)
{
    if (!options.Given(QStringLiteral("mqtt"))) {
        for (const char16_t* key : { u"mqtt-topic", u"mqtt-user", u"mqtt-password-file", u"mqtt-ca",
                 u"no-mqtt-discovery" }) {
            const QString name = QString::fromUtf16(key);
            if (options.Given(name))
                return WrongUsage(u"Volba „--" + name
                    + u"“ patří k publikování MQTT: zadejte také adresu brokeru (--mqtt URL).");
        }
        return std::optional<MqttSettings>();
    }

    const auto endpoint = ParseMqttUrl(options.mqtt);
    if (const auto* why = std::get_if<QString>(&endpoint))
        return WrongUsage(u"--mqtt: " + *why);
    MqttSettings settings;
    settings.endpoint = std::get<MqttEndpoint>(endpoint);
    settings.topicPrefix = options.mqttTopic.isEmpty() ? DefaultTopicPrefix(hostName, options.port)
                                                       : options.mqttTopic;
    settings.discovery = !options.noMqttDiscovery;
    settings.user = options.mqttUser;

    if (!options.mqttPasswordFile.isEmpty() && options.mqttUser.isEmpty())
        return WrongUsage(QStringLiteral(
            "Heslo MQTT (--mqtt-password-file) patří k uživateli: zadejte i --mqtt-user JMÉNO."));
    if (!options.mqttCa.isEmpty()) {
        if (!settings.endpoint.tls)
            return WrongUsage(QStringLiteral("Certifikáty autorit (--mqtt-ca) patří jen "
                                             "k šifrovanému spojení: adresa brokeru má začínat "
                                             "mqtts://."));
        if (const auto why = CertificateProblem(options.mqttCa))
            return Unreadable(*why);
        // The publisher opens it later, on its own thread: a path that holds whatever the
        // working folder is then.
        settings.caFile = QFileInfo(options.mqttCa).absoluteFilePath();
    }
    if (!options.mqttPasswordFile.isEmpty()) {
        auto password = ReadPasswordFile(options.mqttPasswordFile);
        if (const auto* error = std::get_if<PasswordFileError>(&password))
            return OptionsError { error->kind == PasswordFileError::Kind::WrongUsage
                    ? OptionsError::Kind::WrongUsage
                    : OptionsError::Kind::Unreadable,
                error->message };
        settings.password = std::move(std::get<QByteArray>(password));
    }
    return std::optional<MqttSettings>(std::move(settings));
}

} // namespace hydravelon
