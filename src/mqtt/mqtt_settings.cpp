// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_settings.h"

#include <QList>
#include <algorithm>

namespace hydravelon
{

namespace
{

// Puts the value between the „ and “ quotation marks that every Czech message here uses around
// text taken from the input.
QString Quoted(const QString& text)
{
    return u"„" + text + u"“";
}

// Only ASCII letters, digits, '-', '.' and '_' pass, so a name with diacritics or a space is
// refused rather than converted.
bool IsHostCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'-' || c == u'.' || c == u'_';
}

bool IsIpv6Character(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')
        || c == u':' || c == u'.';
}

} // namespace

QString MqttEndpoint::HostPort() const
{
    // Only an IPv6 address holds a colon here, because ParseMqttUrl refuses one anywhere else, so
    // it is shown in brackets again: host "::1" with port 1883 gives "[::1]:1883".
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return shownHost + u':' + QString::number(port);
}

// The messages never repeat the URL as a whole: a URL with a user in it may hold a password.
std::variant<MqttEndpoint, QString> ParseMqttUrl(const QString& url)
{
    const QString text = url.trimmed();
    const qsizetype schemeEnd = text.indexOf(u"://");
    if (schemeEnd < 0)
        return QStringLiteral("Adresa brokeru MQTT má tvar mqtt://počítač[:port] nebo "
                              "mqtts://počítač[:port].");
    const QString scheme = text.left(schemeEnd).toLower();
    MqttEndpoint endpoint;
    if (scheme == u"mqtt") {
        endpoint.port = 1883;
    } else if (scheme == u"mqtts") {
        endpoint.tls = true;
        endpoint.port = 8883;
    } else {
        // At most 16 characters of the scheme are repeated, however long the text before "://" is.
        return u"Adresa brokeru MQTT musí začínat mqtt:// nebo mqtts://, ne "
            + Quoted(scheme.left(16) + u"://") + u'.';
    }

    QStringView rest = QStringView(text).mid(schemeEnd + 3);
    qsizetype authorityEnd = 0;
    // The authority ends at the first '/', '?' or '#': "broker:1883/x" gives authority
    // "broker:1883" and tail "/x".
    while (authorityEnd < rest.size() && rest[authorityEnd] != u'/' && rest[authorityEnd] != u'?'
        && rest[authorityEnd] != u'#')
        ++authorityEnd;
    QStringView authority = rest.left(authorityEnd);
    const QStringView tail = rest.mid(authorityEnd);

    if (authority.contains(u'@'))
        return QStringLiteral("Adresa brokeru MQTT nesmí obsahovat uživatele ani heslo: uživatele "
                              "zadejte volbou --mqtt-user a heslo v souboru --mqtt-password-file.");
    if (tail.contains(u'?'))
        return QStringLiteral("Adresa brokeru MQTT nesmí obsahovat dotaz (část za „?“).");
    if (tail.contains(u'#'))
        return QStringLiteral("Adresa brokeru MQTT nesmí obsahovat kotvu (část za „#“).");
    if (!tail.isEmpty() && tail != u"/")
        return QStringLiteral("Adresa brokeru MQTT nesmí obsahovat cestu, jen počítač a port.");

    QStringView host;
    QStringView portText;
    bool hasPort = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return QStringLiteral("Adresa IPv6 brokeru MQTT nemá uzavírací „]“.");
        // For "[::1]:8883" the host is "::1" and `after` is ":8883".
        host = authority.mid(1, close - 1);
        const QStringView after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return QStringLiteral("Za adresou IPv6 v „[…]“ smí stát jen „:port“.");
        // "[::1]:" sets hasPort with empty portText. It is then refused as a port rather than
        // falling back to the default.
        hasPort = !after.isEmpty();
        portText = after.mid(1);
        const bool valid = host.contains(u':')
            && std::all_of(host.begin(), host.end(), [](QChar c) { return IsIpv6Character(c); });
        if (!valid)
            return u"V hranatých závorkách musí být adresa IPv6, ne " + Quoted(host.toString())
                + u'.';
    } else {
        const qsizetype colon = authority.indexOf(u':');
        // A second colon means an unbracketed IPv6 address, since a single colon can only separate
        // the port.
        if (colon >= 0 && authority.indexOf(u':', colon + 1) >= 0)
            return QStringLiteral(
                "Adresa IPv6 brokeru MQTT musí být v hranatých závorkách, např. mqtt://[::1].");
        host = colon < 0 ? authority : authority.left(colon);
        hasPort = colon >= 0;
        if (hasPort)
            portText = authority.mid(colon + 1);
        // An empty host passes all_of without any character to check and is caught just below.
        if (!std::all_of(host.begin(), host.end(), [](QChar c) { return IsHostCharacter(c); }))
            return u"Jméno počítače brokeru MQTT smí obsahovat jen písmena bez diakritiky, "
                   u"číslice, "
                   u"„-“, „_“ a „.“, ne "
                + Quoted(host.toString()) + u'.';
    }
    if (host.isEmpty())
        return QStringLiteral("V adrese brokeru MQTT chybí počítač (mqtt://počítač[:port]).");

    if (hasPort) {
        // Only ASCII digits pass, so a sign or a blank never reaches toInt.
        const bool digits = !portText.isEmpty()
            && std::all_of(
                portText.begin(), portText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool fits = false;
        // `fits` stays false for an empty or non-digit port, and also for one too long for int,
        // such as "99999999999". "65536" fits but fails the range check.
        const int port = digits ? portText.toInt(&fits) : 0;
        if (!fits || port < 1 || port > 65535)
            return u"Port brokeru MQTT musí být číslo od 1 do 65535, ne "
                + Quoted(portText.left(16).toString()) + u'.';
        endpoint.port = static_cast<std::uint16_t>(port);
    }
    // The host is lowercased, so two endpoints differing only in case compare equal under the
    // defaulted operator==.
    endpoint.host = host.toString().toLower();
    return endpoint;
}

QString TopicPrefixProblem(const QString& prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("Začátek témat MQTT nesmí být prázdný.");
    if (prefix.contains(u'+') || prefix.contains(u'#'))
        return QStringLiteral(
            "Začátek témat MQTT nesmí obsahovat zástupné znaky „+“ a „#“, ty patří jen do odběru.");
    const bool control = std::any_of(prefix.begin(), prefix.end(),
        [](QChar c) { return c.isNull() || c.category() == QChar::Other_Control; });
    // Brokers and libmosquitto refuse a topic holding a noncharacter (U+FDD0 to U+FDEF, and
    // U+xxFFFE and U+xxFFFF in every plane) as malformed UTF-8.
    bool noncharacter = false;
    // toUcs4 joins surrogate pairs, so noncharacters outside the first plane are seen too. The
    // mask catches every plane: 0x2FFFF & 0xFFFE equals 0xFFFE.
    for (const char32_t c : prefix.toUcs4())
        noncharacter = noncharacter || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    // isValidUtf16 catches a lone surrogate, which has no UTF-8 form.
    if (control || noncharacter || !QStringView(prefix).isValidUtf16())
        return QStringLiteral("Začátek témat MQTT nesmí obsahovat řídicí ani neplatné znaky.");
    if (prefix.startsWith(u'$'))
        return QStringLiteral("Začátek témat MQTT nesmí začínat „$“, taková témata patří brokeru.");
    if (prefix.startsWith(u'/') || prefix.endsWith(u'/'))
        return QStringLiteral("Začátek témat MQTT nesmí začínat ani končit „/“.");
    // A topic is at most 65535 bytes; the longest level put after the prefix is "/reading".
    const qsizetype bytes = prefix.toUtf8().size();
    // The limit is counted in UTF-8 bytes, not QChars: "č" is one QChar but two bytes. The limit
    // is 65535 - 8 = 65527, leaving room for "/reading".
    if (bytes > kLongestTopicPrefix)
        return u"Začátek témat MQTT smí mít nejvýše " + QString::number(kLongestTopicPrefix)
            + u" bajtů v UTF-8 (téma MQTT nejvýše 65535 bajtů včetně „/reading“), tento má "
            + QString::number(bytes) + u'.';
    // An empty string means the prefix is acceptable.
    return {};
}

} // namespace hydravelon
