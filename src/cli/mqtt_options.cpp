// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_options.h"

#include "mqtt_messages.h"
#include "password_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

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

// Why the certificate file cannot be used, or nothing: one that cannot be read ends the program
// as a config file does; one that is no regular file or holds no certificate is wrong usage, as
// for the password file. Whether the certificates are good the TLS library judges when it
// connects; without this check it would take an empty file and then fail every connection.
std::optional<OptionsError> CertificateProblem(const QString& path)
{
    const QString start = u"Soubor s certifikáty autorit " + path;
    const QFileInfo info(path);
    if (!info.exists())
        return Unreadable(start + u" nelze přečíst: neexistuje.");
    if (info.isDir())
        return Unreadable(start + u" nelze přečíst: je to složka.");
    if (!info.isFile())
        return WrongUsage(start + u" není obyčejný soubor.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable(start + u" nelze přečíst: "
            + (info.isReadable() ? file.errorString() + u'.'
                                 : QStringLiteral("chybí právo ke čtení.")));
    // A bundle of many authorities is a few hundred kilobytes; the first megabyte tells.
    const QByteArray text = file.read(1 << 20);
    if (text.trimmed().isEmpty())
        return WrongUsage(start + u" je prázdný.");
    if (!text.contains("-----BEGIN CERTIFICATE-----"))
        return WrongUsage(start + u" neobsahuje žádný certifikát ve tvaru PEM "
            + u"(„-----BEGIN CERTIFICATE-----“).");
    return std::nullopt;
}

} // namespace

QString DefaultSpoolDirectory(const QByteArray& clientId)
{
    const QString id = QString::fromLatin1(clientId);
    // systemd's StateDirectory=: the first of the folders it lists.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    if (!state.isEmpty())
        return state + u"/mqtt/" + id;
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is to be ignored, as the XDG base directories say.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.local/state";
    return base + u"/hydravelon/mqtt/" + id;
}

std::variant<std::optional<MqttSettings>, OptionsError> MqttSettingsOf(
    const SessionOptions& options, const QString& hostName)
{
    if (!options.Given(QStringLiteral("mqtt"))) {
        for (const char16_t* key : { u"mqtt-topic", u"mqtt-user", u"mqtt-password-file", u"mqtt-ca",
                 u"no-mqtt-discovery", u"mqtt-spool", u"mqtt-spool-max" }) {
            const QString name = QString::fromUtf16(key);
            if (options.Given(name))
                return WrongUsage(u"Volba „--" + name
                    + u"“ patří k publikování MQTT: zadejte také adresu brokeru (--mqtt URL).");
        }
        return std::optional<MqttSettings>();
    }

    MqttSettings settings;
    for (const QString& url : options.mqtt.split(u',')) {
        const auto endpoint = ParseMqttUrl(url.trimmed());
        if (const auto* why = std::get_if<QString>(&endpoint))
            return WrongUsage(u"--mqtt: " + *why);
        settings.brokers.append(std::get<MqttEndpoint>(endpoint));
    }
    settings.endpoint = settings.brokers.front();
    settings.topicPrefix = options.mqttTopic.isEmpty()
        ? DefaultTopicPrefix(hostName, options.port, options.device)
        : options.mqttTopic;
    // A given prefix was checked with the options; the default one has the host's name in it.
    if (const QString why = TopicPrefixProblem(settings.topicPrefix); !why.isEmpty())
        return WrongUsage(u"Výchozí začátek témat MQTT „"
            + (settings.topicPrefix.size() > 80 ? settings.topicPrefix.left(79) + u'…'
                                                : settings.topicPrefix)
            + u"“ nelze použít: " + why + u" Zadejte jiný volbou --mqtt-topic.");
    settings.discovery = !options.noMqttDiscovery;
    if (options.mqttSpool.isEmpty())
        settings.spoolDirectory = DefaultSpoolDirectory(ClientIdOf(settings.topicPrefix));
    else if (options.mqttSpool != u"none")
        settings.spoolDirectory = QFileInfo(options.mqttSpool).absoluteFilePath();
    if (options.mqttSpoolMax > 0)
        settings.spoolCap = options.mqttSpoolMax;
    settings.user = options.mqttUser;

    if (!options.mqttPasswordFile.isEmpty() && options.mqttUser.isEmpty())
        return WrongUsage(QStringLiteral(
            "Heslo MQTT (--mqtt-password-file) patří k uživateli: zadejte i --mqtt-user JMÉNO."));
    if (!options.mqttCa.isEmpty()) {
        if (std::none_of(settings.brokers.cbegin(), settings.brokers.cend(),
                [](const MqttEndpoint& broker) { return broker.tls; }))
            return WrongUsage(QStringLiteral("Certifikáty autorit (--mqtt-ca) patří jen "
                                             "k šifrovanému spojení: adresa brokeru má začínat "
                                             "mqtts://."));
        if (auto why = CertificateProblem(options.mqttCa))
            return std::move(*why);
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
