// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any text as the broker list of `--mqtt URL[,URL…]`. The options take the list exactly when the
// publisher's settings do. A list taken gives one broker per URL, the first its endpoint, each
// with a host and a port that written back as a URL give the same broker. A list refused is
// refused in words that do not depend on the users and passwords in its URLs.
//
// Input: the list's text in UTF-8.
#include "check.h"
#include "mqtt_options.h"
#include "session_options.h"

#include <QStringList>
#include <cstdint>

namespace
{

using namespace hydravelon;

// The URL with its user and password, what stands before the "@" of its host part, put as "u".
QString WithoutUser(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(u"://");
    if (schemeEnd < 0)
        return url;
    const qsizetype start = schemeEnd + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const qsizetype at = url.lastIndexOf(u'@', end - 1);
    return at < start ? url : url.left(start) + u'u' + url.mid(at);
}

QString UrlOf(const MqttEndpoint& endpoint)
{
    return (endpoint.tls ? u"mqtts://"_qs : u"mqtt://"_qs) + endpoint.HostPort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString list
        = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = ParseSessionOptions({ u"hydravelon"_qs, u"--mqtt=" + list });
    const QStringList urls = list.split(u',');

    SessionOptions options;
    options.mqtt = list;
    options.given.insert(u"mqtt"_qs);
    const auto settings = MqttSettingsOf(options, u"plant"_qs);
    const bool taken = std::holds_alternative<SessionOptions>(parsed);
    FUZZ_CHECK(taken == std::holds_alternative<std::optional<MqttSettings>>(settings),
        u"the options and the settings disagree on " + list);

    if (const auto* error = std::get_if<OptionsError>(&settings)) {
        FUZZ_CHECK(error->kind == OptionsError::Kind::WrongUsage && !error->message.isEmpty(),
            u"refused without wrong usage: " + error->message);
        // The same list with every user and password put as "u" must be refused in the same
        // words: the message cannot then quote them.
        QStringList withoutUsers;
        for (const QString& url : urls)
            withoutUsers.append(WithoutUser(url));
        options.mqtt = withoutUsers.join(u',');
        const auto anonymous = MqttSettingsOf(options, u"plant"_qs);
        FUZZ_CHECK(std::holds_alternative<OptionsError>(anonymous)
                && std::get<OptionsError>(anonymous).message == error->message,
            u"the message depends on the user part: " + error->message);
        return 0;
    }

    const auto& given = std::get<std::optional<MqttSettings>>(settings);
    FUZZ_CHECK(given.has_value(), u"no settings for a list taken"_qs);
    const MqttSettings& brokers = *given;
    FUZZ_CHECK(brokers.brokers.size() == urls.size(),
        QString::number(brokers.brokers.size()) + u" brokers of " + list);
    FUZZ_CHECK(brokers.endpoint == brokers.brokers.front(), u"the endpoint is not the first"_qs);
    QStringList written;
    for (const MqttEndpoint& broker : brokers.brokers) {
        FUZZ_CHECK(!broker.host.isEmpty() && broker.port != 0,
            u"a broker without a host or a port: " + broker.HostPort());
        FUZZ_CHECK(broker.host == broker.host.toLower(), u"host not lower case: " + broker.host);
        const auto again = ParseMqttUrl(UrlOf(broker));
        FUZZ_CHECK(
            std::holds_alternative<MqttEndpoint>(again) && std::get<MqttEndpoint>(again) == broker,
            UrlOf(broker) + u" does not read back as itself");
        written.append(UrlOf(broker));
    }
    options.mqtt = written.join(u',');
    const auto rewritten = MqttSettingsOf(options, u"plant"_qs);
    FUZZ_CHECK(std::holds_alternative<std::optional<MqttSettings>>(rewritten)
            && std::get<std::optional<MqttSettings>>(rewritten)->brokers == brokers.brokers,
        options.mqtt + u" written back gives other brokers");
    return 0;
}
