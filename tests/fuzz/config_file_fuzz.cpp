// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as the config file of `hydravelon --config FILE`. A file the options refuse is wrong
// usage with a message, never a crash nor an unreadable file. A file they take means the same
// as its `key = value` lines given as `--key=value` on the command line, and the same again
// written back as plain `key=value` lines with CR LF line ends.
//
// Input: the file's bytes.
#include "check.h"
#include "session_options.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{

using namespace hydravelon;

struct Line {
    QString key;
    QString value;
};

// The file's lines as a reader would write them down: without blanks and comments, the key and
// the value trimmed, a line end CR LF or LF.
QList<Line> LinesOf(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    QList<Line> lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        lines.append({ line.left(equals).trimmed(), line.mid(equals + 1).trimmed() });
    }
    return lines;
}

bool SwitchOn(const QString& value)
{
    const QString word = value.toLower();
    return word == u"true" || word == u"yes" || word == u"ano" || word == u"1";
}

bool IsSwitch(const QString& key)
{
    return key == u"no-mqtt-discovery";
}

QString Differs(const SessionOptions& a, const SessionOptions& b)
{
    const std::pair<const char*, bool> fields[] = {
        { "port", a.port == b.port },
        { "device", a.device == b.device },
        { "baud", a.baud == b.baud },
        { "parity", a.parity == b.parity },
        { "data bits", a.dataBits == b.dataBits },
        { "stop bits", a.stopBits == b.stopBits },
        { "constant", a.constant == b.constant },
        { "flow unit", a.flowUnit == b.flowUnit },
        { "csv", a.csv == b.csv },
        { "headless", a.headless == b.headless },
        { "help", a.help == b.help },
        { "mqtt", a.mqtt == b.mqtt },
        { "mqtt topic", a.mqttTopic == b.mqttTopic },
        { "mqtt user", a.mqttUser == b.mqttUser },
        { "mqtt password file", a.mqttPasswordFile == b.mqttPasswordFile },
        { "mqtt ca", a.mqttCa == b.mqttCa },
        { "mqtt discovery", a.noMqttDiscovery == b.noMqttDiscovery },
        { "mqtt spool", a.mqttSpool == b.mqttSpool },
        { "mqtt spool max", a.mqttSpoolMax == b.mqttSpoolMax },
        { "alarms", a.alarms == b.alarms },
    };
    for (const auto& [name, same] : fields)
        if (!same)
            return QString::fromLatin1(name);
    return {};
}

QString TemporaryPath()
{
    QByteArray path = QFile::encodeName(QDir::tempPath()) + "/hydravelon-config-fuzz-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    return QFile::decodeName(path);
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = TemporaryPath();
    static const int removeAtExit = std::atexit([] { QFile::remove(path); });
    (void)removeAtExit;
    const QString program = QStringLiteral("hydravelon");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Write(path, bytes);

    const auto parsed = ParseSessionOptions({ program, QStringLiteral("--config"), path });
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        // The file is there, regular and small: whatever is wrong is in what it says.
        FUZZ_CHECK(
            error->kind == OptionsError::Kind::WrongUsage, u"not wrong usage: " + error->message);
        FUZZ_CHECK(!error->message.isEmpty(), u"a refusal without a message"_qs);
        return 0;
    }
    const auto& options = std::get<SessionOptions>(parsed);
    FUZZ_CHECK(options.config == path, u"the config file is " + options.config);
    FUZZ_CHECK(options.port >= 1 && options.port <= 7, u"port " + QString::number(options.port));
    FUZZ_CHECK(
        !options.help && !options.headless, u"a command line's option taken from the file"_qs);

    const QList<Line> lines = LinesOf(bytes);
    QStringList arguments { program };
    QByteArray rewritten;
    for (const Line& line : lines) {
        FUZZ_CHECK(options.Given(line.key), u"key " + line.key + u" read but not given");
        rewritten += (line.key + u'=' + line.value).toUtf8() + "\r\n";
        if (!IsSwitch(line.key))
            arguments.append(u"--" + line.key + u'=' + line.value);
        else if (SwitchOn(line.value))
            arguments.append(u"--" + line.key);
    }
    // The keys of the lines and `config` of the command line.
    FUZZ_CHECK(options.given.size() == lines.size() + 1,
        QString::number(options.given.size()) + u" keys given, lines: "
            + QString::number(lines.size()));

    const auto onCommandLine = ParseSessionOptions(arguments);
    if (const auto* error = std::get_if<OptionsError>(&onCommandLine))
        FUZZ_CHECK(false, u"the file's lines refused on the command line: " + error->message);
    const QString fromCommandLine = Differs(options, std::get<SessionOptions>(onCommandLine));
    FUZZ_CHECK(fromCommandLine.isEmpty(), fromCommandLine + u" differs on the command line");

    Write(path, rewritten);
    const auto again = ParseSessionOptions({ program, QStringLiteral("--config"), path });
    if (const auto* error = std::get_if<OptionsError>(&again))
        FUZZ_CHECK(false, u"the lines written back refused: " + error->message);
    const SessionOptions& reread = std::get<SessionOptions>(again);
    const QString written = Differs(options, reread);
    FUZZ_CHECK(written.isEmpty(), written + u" differs written back");
    FUZZ_CHECK(reread.given == options.given, u"other keys given written back"_qs);
    return 0;
}
