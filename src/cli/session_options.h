// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "alarm_limits.h"
#include "flow_unit.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <variant>

namespace hydravelon
{

// What a measurement session is started with, from the command line and a config file. The line
// settings are kept as the texts a user types into the window's lists, so that a session reads
// them exactly as a start reads the lists; the defaults are the lists' initial texts.
struct SessionOptions {
    int port = 1; // COMn, 1 to 7; not used when a device is given
    QString device; // a device path opened directly instead of COMn; empty: the port
    QString baud = QStringLiteral("1200");
    QString parity = QStringLiteral("0 no parity");
    QString dataBits = QStringLiteral("8 bits ");
    QString stopBits = QStringLiteral("0 stop1");
    QString constant; // as typed into the constant's box; empty: no constant, no flow
    FlowUnit flowUnit = FlowUnit::PerMinute;
    QString csv; // the record's CSV file; "-": standard output; empty: none
    QString config; // the config file the options were read from; empty: none
    bool headless = false; // --headless: no window
    bool help = false; // --help: nothing else is read
    // Publishing to an MQTT broker, as given (each checked on its own); MqttSettingsOf() makes
    // the publisher's settings of them.
    QString mqtt; // the broker's URL; empty: nothing is published
    QString mqttTopic; // the topics' prefix; empty: the default
    QString mqttUser; // empty: no login
    QString mqttPasswordFile; // the file whose first line is the password
    QString mqttCa; // the certificate authorities for mqtts; empty: the system's
    bool noMqttDiscovery = false; // --no-mqtt-discovery
    QString mqttSpool; // the spool's folder; "none": memory only; empty: the default
    std::int64_t mqttSpoolMax = 0; // the spool's bytes at most; 0: the default
    AlarmLimits alarms; // --alarm-flow-high, --alarm-flow-low, --alarm-volume, … ; none: no alarms
    // The keys that were given, on the command line or in the config file ("port", "baud", …).
    QSet<QString> given;

    bool Given(const QString& key) const { return given.contains(key); }
    // The text of the first list for the port: "3 COM3".
    QString PortListText() const;
    bool CsvToStandardOutput() const { return csv == u"-"; }
};

struct OptionsError {
    enum class Kind {
        WrongUsage, // an unknown option or key, a value that is no value of its option
        Unreadable, // the config file cannot be read
    };
    Kind kind = Kind::WrongUsage;
    QString message; // Czech, one or more whole sentences, without the program's name

    // 2 for wrong usage, 1 for a file that cannot be read.
    int ExitCode() const { return kind == Kind::WrongUsage ? 2 : 1; }
    // The message as the program prints it, after its name and, for wrong usage, with where to
    // find help; without a line end.
    QString Report() const;
};

// Reads the program's arguments (the program's own path first, as QCoreApplication::arguments()
// gives them, Qt's own options already taken out) and the config file that `--config FILE`
// names. An option takes its value as `--key value` or `--key=value`; the file holds
// `key = value` lines, blank lines and lines that begin with `#`, and its keys are the long
// options without the dashes. An option on the command line wins over the same key in the file;
// `--port` and `--device` both name the line, so either on the command line wins over both in
// the file. The same key twice, or `--port` and `--device` together, in one place is wrong
// usage. Nothing is opened but the config file, and that only when it is a regular file. With
// `--help` (or -h) the options come back with `help` set and nothing else read or checked.
std::variant<SessionOptions, OptionsError> ParseSessionOptions(const QStringList& arguments);

// Whether `argument` names one of the session's options ("--port", "--constant=7.5"), which the
// window takes as the program without a window does; `--help` is not one of them.
bool IsSessionOption(const QString& argument);

// For an option or key the program does not know: a sentence to add to the message when it
// looks like a password given as a value ("--mqtt-password"), saying the password is read only
// from a file; empty otherwise.
QString UnknownOptionHint(const QString& name);

// The options with a line of help each, in Czech, for the program's --help.
QString SessionOptionsHelp();

// The help of `hydravelon --headless --help` and of `hydravelon --config FILE --help`: how the
// session is run, its options and its exit codes, in Czech.
QString SessionHelp();

// A value quoted back in a message is cut to this many characters: long enough for the longest
// /dev/serial/by-id/ names, short of a screenful of digits.
constexpr qsizetype kLongestEcho = 160;
// `text` as a message quotes it: whole when short, else its start and "…".
QString CutEcho(const QString& text);
// `message` with each quote („…“) longer than kLongestEcho cut as CutEcho cuts it.
QString CutLongQuotes(const QString& message);

} // namespace hydravelon
