// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_options.h"

#include "config_file.h"
#include "conversions.h"
#include "mqtt_settings.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace hydravelon
{

namespace
{

// Takes a key's value into the options: an empty text, or why the value is none of the key's.
// A switch is handed "true" or "false".
using Take = QString (*)(SessionOptions& options, const QString& value);

// One row of kKeys: the same row parses the command line, the config file and writes the help, so
// a key added here is known in all three places; `inFile` false keeps a key to the command line
// only.
struct OptionKey {
    const char16_t* name; // the long option without its dashes, the key in the file
    const char16_t* valueName; // in the help; nullptr for a switch, which takes no value
    const char16_t* help;
    bool inFile; // whether the config file may hold it
    Take take;
};

// Wraps the text in Czech quotation marks after CutEcho, so an echoed value never grows a message
// past kLongestEcho characters inside the quotes.
QString Quoted(const QString& text)
{
    return u"„" + CutEcho(text) + u"“";
}

// Whether the number a list's text begins with is there at all: blanks, tabs and line feeds
// skipped wherever they stand, as a start reads it, then a sign and a digit or a point and a digit.
bool BeginsWithNumber(QStringView text)
{
    // Blanks, tabs and line feeds are dropped from the whole text, not only from its front: " - 12
    // bits" packs to "-12bits", which passes the sign test below and begins with a digit.
    QString packed;
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            packed += c;
    // At most one sign, then at most one point, are skipped: "+.5" and ".5" count as numbers,
    // "bits" and "--5" do not.
    QStringView rest(packed);
    if (rest.startsWith(u'+') || rest.startsWith(u'-'))
        rest = rest.mid(1);
    if (rest.startsWith(u'.'))
        rest = rest.mid(1);
    return !rest.isEmpty() && rest.front() >= u'0' && rest.front() <= u'9';
}

// A list's text as a start reads it: the number it begins with, rounded down, must fit the line
// library's argument. A text with no number in front would silently mean 0 there; given as an
// option it is a mistake.
template <typename Int>
QString TakeListText(
    QString& field, const QString& value, const char16_t* what, const char16_t* example)
{
    // The whole text must begin with a number; without one the option is refused before
    // LeadingNumber is consulted.
    if (!BeginsWithNumber(value))
        return QString::fromUtf16(what) + u" musí začínat číslem jako text v seznamu programu "
            + u"(např. " + Quoted(QString::fromUtf16(example)) + u"), ne " + Quoted(value) + u'.';
    // The number is checked as rounded down (7.9 is checked as 7), but `field` keeps the whole
    // text as given, with its words after the number.
    const auto number = LeadingNumber(value);
    const auto setting = number ? std::optional<double>(RoundDown(*number)) : std::nullopt;
    bool fits = false;
    // The field's integer type picks the range test at compile time: a 16-bit field (parity, data
    // bits, stop bits) refuses "70000 x", a 32-bit one (baud) takes it.
    if constexpr (sizeof(Int) == sizeof(std::int16_t))
        fits = ToInt16(setting).has_value();
    else
        fits = ToInt32(setting).has_value();
    // A text that BeginsWithNumber accepted but LeadingNumber yields nothing for is reported as
    // out of range, like a number that does not fit.
    if (!number || !fits)
        return u"Číslo v " + Quoted(value) + u" je mimo rozsah.";
    field = value;
    return {};
}

// Blanks around the number are allowed (" 3 " is port 3); "COM3" is no number, and 0 or 8 are
// outside 1..7.
QString TakePort(SessionOptions& options, const QString& value)
{
    bool isNumber = false;
    const int port = value.trimmed().toInt(&isNumber);
    if (!isNumber || port < 1 || port > 7)
        return u"Port musí být číslo od 1 do 7 (COM1 až COM7), ne " + Quoted(value) + u'.';
    options.port = port;
    return {};
}

QString TakeDevice(SessionOptions& options, const QString& value)
{
    // A path of only blanks is refused, but a path with blanks around it is stored untrimmed.
    if (value.trimmed().isEmpty())
        return QStringLiteral("Cesta k zařízení nesmí být prázdná.");
    options.device = value;
    return {};
}

QString TakeConstant(SessionOptions& options, const QString& value)
{
    // The point is the decimal separator whatever the locale; "7,5" would be read as 7 in the
    // window's box, so here it is refused.
    if (!value.trimmed().isEmpty() && !TextAsNumber(value, QLocale::c()))
        return u"Konstanta musí být číslo s desetinnou tečkou (např. „7.5“), ne " + Quoted(value)
            + u'.';
    // An empty or all-blank value is allowed and clears the constant; any other is stored trimmed,
    // so " 7.5 " becomes "7.5".
    options.constant = value.trimmed();
    return {};
}

QString TakeFlowUnit(SessionOptions& options, const QString& value)
{
    // Matched exactly after trimming, so the unit is case-sensitive: "min" is taken, "Min" is
    // refused.
    static const QHash<QString, FlowUnit> units { { QStringLiteral("s"), FlowUnit::PerSecond },
        { QStringLiteral("min"), FlowUnit::PerMinute },
        { QStringLiteral("h"), FlowUnit::PerHour } };
    const auto unit = units.constFind(value.trimmed());
    if (unit == units.cend())
        return u"Jednotka průtoku musí být s, min nebo h, ne " + Quoted(value) + u'.';
    options.flowUnit = *unit;
    return {};
}

QString TakeCsv(SessionOptions& options, const QString& value)
{
    // An empty path would quietly record nothing.
    if (value.trimmed().isEmpty())
        return QStringLiteral(
            "Cesta k souboru CSV nesmí být prázdná; na standardní výstup zapisuje „-“.");
    options.csv = value;
    return {};
}

QString TakeConfig(SessionOptions& options, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Cesta ke konfiguračnímu souboru nesmí být prázdná.");
    options.config = value;
    return {};
}

QString TakeMqtt(SessionOptions& options, const QString& value)
{
    // Several brokers, tried in turn: URL,URL,…
    for (const QString& url : value.split(u',')) {
        // Each comma-separated URL is checked on its own, trimmed; the first that ParseMqttUrl
        // refuses ends the option with that URL's message, and `options.mqtt` keeps the whole
        // original text.
        const auto endpoint = ParseMqttUrl(url.trimmed());
        if (const auto* why = std::get_if<QString>(&endpoint))
            return *why;
    }
    options.mqtt = value;
    return {};
}

QString TakeMqttTopic(SessionOptions& options, const QString& value)
{
    // TopicPrefixProblem returns an empty text for an acceptable prefix; anything else is the
    // reason shown to the user.
    QString why = TopicPrefixProblem(value);
    if (!why.isEmpty())
        return why;
    options.mqttTopic = value;
    return {};
}

QString TakeMqttUser(SessionOptions& options, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Jméno uživatele MQTT nesmí být prázdné.");
    // NUL and every character of category Other_Control are refused anywhere in the name.
    const bool control = std::any_of(value.begin(), value.end(),
        [](QChar c) { return c.isNull() || c.category() == QChar::Other_Control; });
    // MQTT encodes a string with a two-byte length, so its UTF-8 form may be at most 65535 bytes;
    // lone surrogates are refused because they have no valid UTF-8 form.
    if (control || !QStringView(value).isValidUtf16() || value.toUtf8().size() > 65535)
        return QStringLiteral(
            "Jméno uživatele MQTT nesmí obsahovat řídicí znaky a smí mít nejvýš 65535 bajtů.");
    options.mqttUser = value;
    return {};
}

QString TakeMqttPasswordFile(SessionOptions& options, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Cesta k souboru s heslem MQTT nesmí být prázdná.");
    options.mqttPasswordFile = value;
    return {};
}

QString TakeMqttCa(SessionOptions& options, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Cesta k certifikátům autorit pro MQTT nesmí být prázdná.");
    options.mqttCa = value;
    return {};
}

// An alarm's limit, a number with a decimal point as the constant takes it, never negative.
QString TakeAlarmNumber(std::optional<double>& field, const QString& value, bool zeroAllowed)
{
    // The C locale makes the point the only decimal separator; "8,5" is no number here, whatever
    // the user's locale.
    const auto number = TextAsNumber(value, QLocale::c());
    // Negative values are always refused; zero only where `zeroAllowed` is false (the silence
    // limit), since a silence of 0 seconds would mean no readings at all.
    if (!number || *number < 0 || (!zeroAllowed && *number == 0))
        return (zeroAllowed ? u"Mez alarmu musí být nezáporné číslo s desetinnou tečkou (např. "_qs
                            : u"Mez alarmu musí být kladné číslo s desetinnou tečkou (např. "_qs)
            + u"„8.5“), ne " + Quoted(value) + u'.';
    field = *number;
    return {};
}

QString TakeMqttSpool(SessionOptions& options, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Složka fronty zpráv MQTT nesmí být prázdná (bez fronty na disku: "
                              "none).");
    options.mqttSpool = value;
    return {};
}

// Bytes, or with a binary suffix: "64M", "1G", "512K".
QString TakeMqttSpoolMax(SessionOptions& options, const QString& value)
{
    // One to twelve digits and one optional upper-case suffix; anything else, including "64m", "64
    // M" or a sign, does not match.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,12})([KMG]?)$"));
    const QRegularExpressionMatch match = pattern.match(value);
    // The suffix is a power of two: K is 2^10, M is 2^20, G is 2^30, none is bytes.
    const std::int64_t shift = match.captured(2) == u"K" ? 10
        : match.captured(2) == u"M"                      ? 20
        : match.captured(2) == u"G"                      ? 30
                                                         : 0;
    // Less than a megabyte holds no more than minutes of readings; more than 1 TiB is a typo.
    constexpr std::int64_t most = std::int64_t { 1 } << 40;
    // A text that does not match yields 0, which the range test below refuses like any too small
    // size.
    const std::int64_t number = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    // Compared before the shift, which would wrap a number of gigabytes past 2^33.
    const std::int64_t bytes = number <= (most >> shift) ? number << shift : most + 1;
    // Traced: "64M" is 64 << 20 = 67108864, accepted; "1024K" is exactly 1 MiB, accepted; "2000G"
    // exceeds 1024 = 2^40 >> 30 before the shift, so it becomes 2^40 + 1 and is refused.
    if (bytes < (1 << 20) || bytes > most)
        return QStringLiteral("Největší velikost fronty zpráv MQTT je počet bajtů od 1M do 1024G, "
                              "s příponou K, M nebo G, např. 256M.");
    options.mqttSpoolMax = bytes;
    return {};
}

// Every option and config key, one line each.
const std::array kKeys {
    // Told in the help's heading, not in its list of options.
    OptionKey { u"help", nullptr, nullptr, false,
        [](SessionOptions& o, const QString& v) {
            // On the command line a switch is always handed "true"; from the file it may be
            // "false", so "help = ne" would leave help off.
            o.help = v == u"true";
            return QString();
        } },
    OptionKey { u"headless", nullptr, u"Měří bez okna; stav píše na standardní chybový výstup.",
        false,
        [](SessionOptions& o, const QString& v) {
            o.headless = v == u"true";
            return QString();
        } },
    OptionKey { u"config", u"SOUBOR", u"Načte volby ze SOUBORU (řádky klíč = hodnota).", false,
        TakeConfig },
    OptionKey { u"port", u"N", u"Port COMN, N od 1 do 7 (výchozí 1).", true, TakePort },
    OptionKey { u"device", u"CESTA",
        u"Sériové zařízení místo portu COMN, např. /dev/serial/by-id/…; jen bez okna.", true,
        TakeDevice },
    OptionKey { u"baud", u"TEXT", u"Rychlost jako v seznamu (výchozí „1200“).", true,
        [](SessionOptions& o, const QString& v) {
            return TakeListText<std::int32_t>(o.baud, v, u"Rychlost", u"9600");
        } },
    OptionKey { u"parity", u"TEXT", u"Parita jako v seznamu (výchozí „0 no parity“).", true,
        [](SessionOptions& o, const QString& v) {
            return TakeListText<std::int16_t>(o.parity, v, u"Parita", u"2 even");
        } },
    OptionKey { u"data-bits", u"TEXT", u"Datové bity jako v seznamu (výchozí „8 bits “).", true,
        [](SessionOptions& o, const QString& v) {
            return TakeListText<std::int16_t>(o.dataBits, v, u"Počet datových bitů", u"7 bits");
        } },
    OptionKey { u"stop-bits", u"TEXT", u"Stop bity jako v seznamu (výchozí „0 stop1“).", true,
        [](SessionOptions& o, const QString& v) {
            return TakeListText<std::int16_t>(o.stopBits, v, u"Stop bity", u"2 stop2");
        } },
    OptionKey { u"constant", u"K",
        u"Konstanta průtokoměru s desetinnou tečkou, např. 7.5; bez ní je průtok prázdný.", true,
        TakeConstant },
    OptionKey {
        u"flow-unit", u"s|min|h", u"Jednotka času průtoku (výchozí min).", true, TakeFlowUnit },
    OptionKey { u"csv", u"SOUBOR",
        u"Zapisuje průběh měření do SOUBORU CSV (připojuje); „-“ je standardní výstup; jen bez "
        u"okna.",
        true, TakeCsv },
    OptionKey { u"mqtt", u"URL[,URL…]",
        u"Posílá odečty brokeru MQTT: mqtt://počítač[:port] (výchozí 1883) nebo mqtts://… (8883); "
        u"více brokerů odděluje čárka a zkoušejí se popořadě.",
        true, TakeMqtt },
    OptionKey { u"mqtt-topic", u"PREFIX",
        u"Začátek témat MQTT (výchozí hydravelon/<jméno počítače>/comN, s --device "
        u"hydravelon/<jméno počítače>/<zařízení>).",
        true, TakeMqttTopic },
    OptionKey { u"mqtt-user", u"JMÉNO", u"Přihlásí se k brokeru MQTT jako uživatel JMÉNO.", true,
        TakeMqttUser },
    OptionKey { u"mqtt-password-file", u"SOUBOR",
        u"Heslo k brokeru MQTT z prvního řádku SOUBORU, který smí číst jen vlastník (chmod 600).",
        true, TakeMqttPasswordFile },
    OptionKey { u"mqtt-ca", u"SOUBOR",
        u"Certifikáty autorit pro mqtts ze SOUBORU PEM (výchozí: certifikáty systému).", true,
        TakeMqttCa },
    OptionKey { u"no-mqtt-discovery", nullptr,
        u"Neposílá brokeru MQTT popis senzorů pro Home Assistant.", true,
        [](SessionOptions& o, const QString& v) {
            o.noMqttDiscovery = v == u"true";
            return QString();
        } },
    OptionKey { u"mqtt-spool", u"SLOŽKA",
        u"Zprávy pro broker MQTT čekají ve SLOŽCE na disku (výchozí ve stavové složce služby nebo "
        u"~/.local/state/hydravelon/mqtt/…); „none“ jen v paměti.",
        true, TakeMqttSpool },
    OptionKey { u"mqtt-spool-max", u"BAJTY",
        u"Největší velikost fronty zpráv MQTT na disku (výchozí 256M); nad ní se zahazují "
        u"nejstarší. Ne s --mqtt-spool none.",
        true, TakeMqttSpoolMax },
    OptionKey { u"alarm-flow-high", u"X",
        u"Alarm, když průtok překročí X (v jednotce průtoku, s desetinnou tečkou).", true,
        [](SessionOptions& o, const QString& v) {
            return TakeAlarmNumber(o.alarms.flowHigh, v, true);
        } },
    OptionKey { u"alarm-flow-low", u"X", u"Alarm, když průtok klesne pod X.", true,
        [](SessionOptions& o, const QString& v) {
            return TakeAlarmNumber(o.alarms.flowLow, v, true);
        } },
    OptionKey { u"alarm-volume", u"L", u"Alarm, když objem měření dosáhne L litrů.", true,
        [](SessionOptions& o, const QString& v) {
            return TakeAlarmNumber(o.alarms.volumeLitres, v, true);
        } },
    OptionKey { u"alarm-silence", u"S", u"Alarm, když během měření nepřijde odečet S sekund.", true,
        [](SessionOptions& o, const QString& v) {
            return TakeAlarmNumber(o.alarms.silenceSeconds, v, false);
        } },
    OptionKey { u"alarm-delay", u"S",
        u"Alarm průtoku až po S sekundách mimo mez (výchozí 0: hned); bez okna jen "
        u"s --alarm-flow-high nebo --alarm-flow-low.",
        true,
        [](SessionOptions& o, const QString& v) {
            // A local optional receives the number because the delay field is a plain double, not
            // an optional.
            std::optional<double> delay;
            QString why = TakeAlarmNumber(delay, v, true);
            // The default of 0 is written even when the value was refused; the caller stops at the
            // non-empty reason, so that 0 is never used.
            o.alarms.delaySeconds = delay.value_or(0);
            return why;
        } },
};

// A linear, case-sensitive search of kKeys; the pointer it returns points into the static array,
// so two entries for the same key compare equal by pointer in Repeated and ParseSessionOptions.
const OptionKey* FindKey(const QString& name)
{
    for (const OptionKey& key : kKeys)
        if (name == QStringView(key.name))
            return &key;
    return nullptr;
}

// A key and its value where it was given: on the command line (line 0) or on a line of the file.
struct Entry {
    // Always set to a row of kKeys once the entry is made; Place, NamesTheLine and Repeated
    // dereference it unchecked.
    const OptionKey* key = nullptr;
    QString value;
    int line = 0;
};

// Fifteen significant digits in the C locale give back a limit as it would be typed, with a point:
// 8.5 prints as "8.5", not "8.500000".
QString AlarmLimitText(double limit)
{
    return QLocale::c().toString(limit, 'g', 15);
}

OptionsError WrongUsage(const QString& message)
{
    return { OptionsError::Kind::WrongUsage, message };
}

// Where an entry came from, to put before a message about it.
QString Place(const Entry& entry, const QString& file)
{
    if (entry.line == 0)
        return u"--" + QString::fromUtf16(entry.key->name) + u": ";
    return file + u", řádek " + QString::number(entry.line) + u": ";
}

bool NamesTheLine(const Entry& entry)
{
    // Port and device are told by their take functions, not by names; both choose the serial line,
    // so Repeated and the override below treat the two keys as one.
    return entry.key->take == TakePort || entry.key->take == TakeDevice;
}

// The same key twice, or a port and a device, in one place.
std::optional<OptionsError> Repeated(const std::vector<Entry>& entries, const QString& file)
{
    // Every pair is compared, the earlier one before the later; the first conflict found, by the
    // later entry's position, is the only one reported.
    for (std::size_t later = 0; later < entries.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const Entry& a = entries[earlier];
            const Entry& b = entries[later];
            const bool sameKey = a.key == b.key;
            if (!sameKey && !(NamesTheLine(a) && NamesTheLine(b)))
                continue;
            if (b.line == 0) {
                if (sameKey)
                    return WrongUsage(u"Volba " + Quoted(u"--" + QString::fromUtf16(b.key->name))
                        + u" je zadána dvakrát.");
                return WrongUsage(QStringLiteral(
                    "Volby --port a --device nelze zadat zároveň: zadejte jen jednu z nich."));
            }
            const QString where = file + u", řádek " + QString::number(b.line) + u": ";
            const QString first = u" (poprvé na řádku " + QString::number(a.line) + u")";
            if (sameKey)
                return WrongUsage(where + u"klíč " + Quoted(QString::fromUtf16(b.key->name))
                    + u" je zadán podruhé" + first + u'.');
            return WrongUsage(where + u"port a zařízení nelze zadat zároveň" + first
                + u": zadejte jen port, nebo jen device.");
        }
    }
    return std::nullopt;
}

// The text is lowercased before lookup, so "Ano", "YES" and "False" are understood; any other
// word, "2" included, is no switch value.
std::optional<bool> SwitchValue(const QString& text)
{
    static const QHash<QString, bool> words { { QStringLiteral("true"), true },
        { QStringLiteral("yes"), true }, { QStringLiteral("ano"), true },
        { QStringLiteral("1"), true }, { QStringLiteral("false"), false },
        { QStringLiteral("no"), false }, { QStringLiteral("ne"), false },
        { QStringLiteral("0"), false } };
    // toLower is applied only to find the word; the caller writes back "true" or "false", never
    // the user's spelling.
    const auto word = words.constFind(text.toLower());
    if (word == words.cend())
        return std::nullopt;
    return *word;
}

// The program's options that are a command of their own (command_line.cpp), not a setting of a
// measurement.
bool IsCommandOfItsOwn(const QString& name)
{
    // These names have no row in kKeys; they are checked only after FindKey fails, to explain that
    // such a command stands alone.
    return name == u"version" || name == u"list-ports" || name == u"assign-port";
}

std::variant<std::vector<Entry>, OptionsError> CommandLineEntries(const QStringList& arguments)
{
    std::vector<Entry> entries;
    // The loop starts at 1 because arguments[0] is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // -h as every program takes it.
        const QString& argument = arguments[i] == u"-h" ? u"--help"_qs : arguments[i];
        // A bare "--" and any single-dash argument other than "-h" are unknown options; a word
        // without a dash is an unexpected argument, since this command line takes no positional
        // ones.
        if (!argument.startsWith(u"--") || argument.size() == 2) {
            if (argument.startsWith(u'-'))
                return WrongUsage(u"Neznámá volba " + Quoted(argument) + u'.');
            return WrongUsage(u"Nečekaný argument " + Quoted(argument) + u'.');
        }
        const qsizetype equals = argument.indexOf(u'=');
        // "--port=3" gives the name "port" and value "3"; without '=', mid(2, -1) keeps the rest,
        // so "--port" gives "port".
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionKey* key = FindKey(name);
        if (!key && IsCommandOfItsOwn(name))
            return WrongUsage(u"Volba " + Quoted(u"--" + name)
                + u" se zadává sama, bez voleb měření (hydravelon --" + name + u").");
        // Never the value: an unknown option may be a password someone tried to give here.
        if (!key)
            return WrongUsage(
                u"Neznámá volba " + Quoted(u"--" + name) + u'.' + UnknownOptionHint(name));
        Entry entry { key, {}, 0 };
        // A switch given with "=" is refused, even "--headless=true"; its value is always "true".
        if (!key->valueName) {
            if (equals >= 0)
                return WrongUsage(u"Za " + Quoted(u"--" + name) + u" nemá být hodnota.");
            entry.value = QStringLiteral("true");
        } else if (equals >= 0) {
            entry.value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like, so "--csv
            // --headless" makes "--headless" the CSV path.
            entry.value = arguments[++i];
        } else {
            return WrongUsage(u"Za " + Quoted(u"--" + name) + u" chybí hodnota.");
        }
        entries.push_back(entry);
    }
    return entries;
}

// A config file is a few lines; anything this large is no config file (a log, say).
constexpr qint64 kLargestConfig = qint64 { 1024 } * 1024;

// Returns the file's bytes, or an error whose kind decides whether Report() appends the help hint:
// wrong usage for a path that is no regular file, Unreadable for the rest.
std::variant<QByteArray, OptionsError> ConfigBytes(const QString& path)
{
    const auto unreadable = [&path](const QString& why) {
        return OptionsError { OptionsError::Kind::Unreadable,
            u"Konfigurační soubor " + path + u" nelze přečíst: " + why };
    };
    // The limit is passed to ReadConfigFile, so a file over 1 MiB comes back as TooLarge.
    ConfigFileRead read = ReadConfigFile(path, kLargestConfig);
    switch (read.outcome) {
    case ConfigFileRead::Outcome::Read:
        break;
    case ConfigFileRead::Outcome::Missing:
        return unreadable(QStringLiteral("neexistuje."));
    case ConfigFileRead::Outcome::NoRights:
        return unreadable(QStringLiteral("chybí právo ke čtení."));
    case ConfigFileRead::Outcome::NotAFile:
        // A path to a folder, a FIFO or a device is a mistake in the command, not a file that
        // failed: no retry of a service would mend it.
        return WrongUsage(
            u"Konfigurační soubor " + path + u" není obyčejný soubor, ale " + read.what + u'.');
    case ConfigFileRead::Outcome::TooLarge:
        return unreadable(QStringLiteral("je větší než 1 MiB."));
    case ConfigFileRead::Outcome::Failed:
        return unreadable(read.what + u'.');
    }
    // Only the Read outcome reaches this line; every other case returns inside the switch.
    return std::move(read.bytes);
}

// The first control character of a line, other than a tab, with its place; a CR LF line end is
// taken off before. A NUL, a lone CR or an escape in a value would go into a device's name or a
// topic unseen.
std::optional<QString> ControlCharacterIn(QStringView line)
{
    // A tab is the only Other_Control character allowed; a line feed never reaches here, as the
    // file is split at it, and a trailing CR has been chopped.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\t' || c.category() != QChar::Other_Control)
            continue;
        // The code point is written in upper-case hex padded to four digits, e.g. an escape gives
        // "U+001B"; the position counts from 1.
        QString name = u"U+" + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        if (c == u'\0')
            name += u" (NUL)";
        else if (c == u'\r')
            name += u" (CR) uprostřed řádku";
        return u"řádek obsahuje řídicí znak " + name + u" (" + QString::number(i + 1)
            + u". znak); v konfiguračním souboru smí být z řídicích znaků jen tabulátor a konec "
              u"řádku (LF nebo CR LF).";
    }
    return std::nullopt;
}

std::variant<std::vector<Entry>, OptionsError> FileEntries(const QString& path)
{
    auto read = ConfigBytes(path);
    if (auto* error = std::get_if<OptionsError>(&read))
        return *error;
    const QByteArray& bytes = std::get<QByteArray>(read);
    // A UTF-16 byte order mark in either byte order is refused before decoding, as reading it as
    // UTF-8 would turn every key into nonsense.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return WrongUsage(u"Konfigurační soubor " + path
            + u" je v kódování UTF-16; uložte ho v UTF-8 (jako „Text UTF-8“).");

    // A UTF-8 byte order mark decodes to U+FEFF and is removed so that it does not become part of
    // the first key.
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    std::vector<Entry> entries;
    // The line number reported is the index plus 1; every line counts, blank ones and comments
    // too.
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int number = static_cast<int>(index + 1);
        const QString where = path + u", řádek " + QString::number(number) + u": ";
        QStringView raw(lines[index]);
        // A file written on Windows ends its lines with CR LF.
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (const auto control = ControlCharacterIn(raw))
            return WrongUsage(where + *control);
        // The check for control characters comes before the skip of comments, so a control
        // character in a "#" line is refused as well.
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first '=' splits: "mqtt-topic = a=b" gives the key "mqtt-topic" and the value
        // "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return WrongUsage(where + u"chybí „=“; řádek má tvar klíč = hodnota.");
        const QString name = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // Tabs are blanks around the key and the value; inside a value (a device's name, a
        // topic) one would be invisible.
        if (value.contains(u'\t'))
            return WrongUsage(
                where + u"hodnota obsahuje tabulátor; ten smí stát jen před hodnotou a za ní.");
        const OptionKey* key = FindKey(name);
        if (!key)
            return WrongUsage(
                where + u"neznámý klíč " + Quoted(name) + u'.' + UnknownOptionHint(name));
        if (!key->inFile)
            return WrongUsage(
                where + u"klíč " + Quoted(name) + u" patří jen na příkazový řádek, ne do souboru.");
        // A switch in the file takes a yes or no word, normalised to "true" or "false" for its
        // take function, which compares with "true" only.
        if (!key->valueName) {
            const auto on = SwitchValue(value);
            if (!on)
                return WrongUsage(where + u"klíč " + Quoted(name) + u" má hodnotu ano nebo ne, ne "
                    + Quoted(value) + u'.');
            value = *on ? QStringLiteral("true") : QStringLiteral("false");
        }
        // The number stored is above 0, which is how Place and Repeated tell a file entry from the
        // command line.
        entries.push_back({ key, value, number });
    }
    return entries;
}

} // namespace

// Quotes in the message are cut again here, because some checks quote without CutEcho; the help
// hint follows only for wrong usage.
QString OptionsError::Report() const
{
    // Not every check quotes through CutEcho (a broker's URL is checked with the publisher).
    return u"hydravelon: " + CutLongQuotes(message)
        + (kind == Kind::WrongUsage ? u"\nNápověda: hydravelon --help"_qs : QString());
}

// The port in the form of a list's text, the number twice, e.g. port 3 gives "3 COM3".
QString SessionOptions::PortListText() const
{
    return QStringLiteral("%1 COM%1").arg(port);
}

std::variant<SessionOptions, OptionsError> ParseSessionOptions(const QStringList& arguments)
{
    // Every argument is checked for form and known keys before anything else is read.
    auto commandLine = CommandLineEntries(arguments);
    if (auto* error = std::get_if<OptionsError>(&commandLine))
        return *error;
    const auto& given = std::get<std::vector<Entry>>(commandLine);
    if (auto error = Repeated(given, {}))
        return *error;

    SessionOptions options;
    // Help is help whatever else is there: nothing is read or checked.
    if (std::any_of(given.cbegin(), given.cend(),
            [](const Entry& entry) { return QStringView(entry.key->name) == u"help"; })) {
        options.help = true;
        return options;
    }
    // Only --config is taken in this first pass, to learn the file's path before its entries are
    // read; it is taken again with the rest below, to the same value.
    for (const Entry& entry : given)
        if (entry.key->take == TakeConfig)
            entry.key->take(options, entry.value);

    std::vector<Entry> entries;
    // Without --config no file is read at all; there is no default config file.
    if (!options.config.isEmpty()) {
        auto inFile = FileEntries(options.config);
        if (auto* error = std::get_if<OptionsError>(&inFile))
            return *error;
        const auto& fromFile = std::get<std::vector<Entry>>(inFile);
        if (auto error = Repeated(fromFile, options.config))
            return *error;
        // A key on the command line wins; a port or a device there wins over either in the file.
        for (const Entry& entry : fromFile) {
            // A file entry is dropped when the command line has the same key, or when both choose
            // the line: a file's device gives way to a command line's port.
            const bool overridden = std::any_of(given.cbegin(), given.cend(), [&](const Entry& g) {
                return g.key == entry.key || (NamesTheLine(g) && NamesTheLine(entry));
            });
            if (!overridden)
                entries.push_back(entry);
        }
    }
    // File entries come first, then the command line's, all taken in this order; since overridden
    // ones are gone and repeats are refused, no key is taken twice.
    entries.insert(entries.end(), given.cbegin(), given.cend());

    // The first value a take function refuses ends parsing, with the entry's place before the
    // reason.
    for (const Entry& entry : entries) {
        const QString why = entry.key->take(options, entry.value);
        if (!why.isEmpty())
            return WrongUsage(Place(entry, options.config) + why);
        // The keys' names recorded here are what the checks below ask about through Given().
        options.given.insert(QString::fromUtf16(entry.key->name));
    }
    const AlarmLimits& alarms = options.alarms;
    // Equal limits are allowed; only a low limit above the high one is refused, e.g. low 9 with
    // high 8.5.
    if (alarms.flowHigh && alarms.flowLow && *alarms.flowLow > *alarms.flowHigh)
        return WrongUsage(u"Dolní mez průtoku (alarm-flow-low " + AlarmLimitText(*alarms.flowLow)
            + u") je vyšší než horní (alarm-flow-high " + AlarmLimitText(*alarms.flowHigh) + u").");
    // The window keeps the delay for the flow limits typed into its alarm panel later; without a
    // window nothing would ever use it.
    if (options.headless && options.Given(QStringLiteral("alarm-delay")) && !alarms.flowHigh
        && !alarms.flowLow)
        return WrongUsage(QStringLiteral(
            "Zpoždění alarmu (alarm-delay) platí jen pro alarmy průtoku: zadejte také "
            "alarm-flow-high nebo alarm-flow-low, nebo alarm-delay vynechte."));
    // Both the spool's "none" and its size must be given for this to refuse; a size alone with the
    // default spool is fine.
    if (options.mqttSpool == u"none" && options.Given(QStringLiteral("mqtt-spool-max")))
        return WrongUsage(QStringLiteral(
            "Největší velikost fronty na disku (mqtt-spool-max) nemá s mqtt-spool none smysl: "
            "zprávy pak čekají jen v paměti. Vynechte jednu z nich."));
    return options;
}

QString CutEcho(const QString& text)
{
    // Texts up to kLongestEcho UTF-16 units are returned as they are.
    if (text.size() <= kLongestEcho)
        return text;
    qsizetype end = kLongestEcho;
    // If the cut would fall between the two halves of a surrogate pair, one unit less is kept, so
    // no lone high surrogate precedes the ellipsis.
    if (text[end - 1].isHighSurrogate())
        --end;
    return text.left(end) + u'…';
}

QString CutLongQuotes(const QString& message)
{
    // Text outside the quotation marks is copied unchanged; each „…“ pair in turn has only its
    // inside passed through CutEcho.
    QString cut;
    qsizetype from = 0;
    while (true) {
        // An opening mark without a closing one after it ends the loop, and the rest of the
        // message is copied as it is.
        const qsizetype open = message.indexOf(u'„', from);
        const qsizetype close = open < 0 ? -1 : message.indexOf(u'“', open + 1);
        if (close < 0)
            return cut + message.mid(from);
        // The part up to and including the opening mark is copied, then the cut inside, then the
        // closing mark; the search continues after it.
        cut += message.mid(from, open + 1 - from) + CutEcho(message.mid(open + 1, close - open - 1))
            + u'“';
        from = close + 1;
    }
}

// Tells whether an argument is one of the measurement's options; --help is excluded.
bool IsSessionOption(const QString& argument)
{
    if (!argument.startsWith(u"--"))
        return false;
    // The value after '=' is ignored: "--port=3" and "--port" both find the port's row.
    const OptionKey* key = FindKey(argument.mid(2).section(u'=', 0, 0));
    return key && QStringView(key->name) != u"help";
}

QString UnknownOptionHint(const QString& name)
{
    // Any unknown name containing "pass" or "heslo", in any case, gets the hint, e.g.
    // "--mqtt-password" or "--Heslo".
    if (!name.contains(u"pass", Qt::CaseInsensitive)
        && !name.contains(u"heslo", Qt::CaseInsensitive))
        return {};
    return QStringLiteral(" Heslo k brokeru MQTT se čte jen ze souboru, který smí číst jen jeho "
                          "vlastník: --mqtt-password-file SOUBOR.");
}

QString SessionOptionsHelp()
{
    // The first column is the option as typed with its value's name, e.g. "  --port N".
    const auto optionText = [](const OptionKey& key) {
        QString option = u"  --" + QString::fromUtf16(key.name);
        if (key.valueName)
            option += u' ' + QString::fromUtf16(key.valueName);
        return option;
    };
    // The column is at least 24 characters wide and grows to the widest option; "
    // --mqtt-password-file SOUBOR", 29 characters, is the widest here.
    qsizetype width = 24;
    for (const OptionKey& key : kKeys)
        if (key.help)
            width = std::max(width, optionText(key).size());
    QString text;
    for (const OptionKey& key : kKeys)
        if (key.help)
            text += optionText(key).leftJustified(width) + u' ' + QString::fromUtf16(key.help)
                + u'\n';
    return text;
}

QString SessionHelp()
{
    // The list of options between the heading and the exit codes is built from kKeys, so it always
    // matches what the parser takes.
    return u"Použití: hydravelon --headless [volby]\n"
           u"        hydravelon [volby]\n"
           u"        hydravelon --config SOUBOR [volby]\n\n"
           u"Bez okna (--headless) měří bez displeje: každou změnu stavu píše jako řádek\n"
           u"na standardní chybový výstup, odečty zapisuje do souboru CSV (--csv) nebo je\n"
           u"posílá brokeru MQTT (--mqtt). Končí po signálu SIGTERM, SIGINT nebo SIGHUP.\n"
           u"Bez --headless otevře okno se seznamy, konstantou, alarmy a publikováním\n"
           u"MQTT podle voleb a SOUBORU (--config), jako by je uživatel zadal v okně;\n"
           u"okno nebere device ani csv.\n\n"
           u"Volby (v konfiguračním souboru řádky klíč = hodnota, klíč bez pomlček):\n"
        + SessionOptionsHelp()
        + u"\nNávratový kód: 0 po signálu, 1 když nelze přečíst konfigurační soubor nebo\n"
          u"použít soubor CSV či standardní výstup, 2 při chybném použití.\n"
          u"Ostatní volby programu (--list-ports, --assign-port) vypíše hydravelon --help.\n";
}

} // namespace hydravelon
