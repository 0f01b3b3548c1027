// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

class SessionOptionsTest : public ::testing::Test
{
protected:
    // A config file with the given text in the test's own folder.
    QString Config(const QByteArray& text, const QString& name = QStringLiteral("meter.conf"))
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros return from the
        // function and so only work in functions returning void. A file that fails to open still
        // yields its path, so the test goes on and fails at the parse.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Open with Truncate means that writing the same name again replaces the earlier text; the
        // refusal and control-character loops rely on this to reuse one meter.conf for every case.
        return path;
    }

    // The leading program path stands where the program's own name is in the argument list, so the
    // options under test start at the second element, as ParseSessionOptions receives them from a
    // real start.
    static std::variant<SessionOptions, OptionsError> Parse(const QStringList& options)
    {
        return ParseSessionOptions(QStringList { QStringLiteral("/usr/bin/hydravelon") } + options);
    }

    // On a refusal it records a non-fatal failure with the Czech message and returns default
    // SessionOptions, so the test keeps running and its later expectations are compared against
    // the defaults.
    static SessionOptions Accepted(const QStringList& options)
    {
        auto outcome = Parse(options);
        if (const auto* error = std::get_if<OptionsError>(&outcome)) {
            ADD_FAILURE() << "refused: " << error->message.toStdString();
            return {};
        }
        return std::get<SessionOptions>(outcome);
    }

    // The mirror of Accepted: an unexpected acceptance is a non-fatal failure and yields a default
    // OptionsError, whose empty message then fails any fragment check as well.
    static OptionsError Refused(const QStringList& options)
    {
        auto outcome = Parse(options);
        if (!std::holds_alternative<OptionsError>(outcome)) {
            ADD_FAILURE() << "accepted";
            return {};
        }
        return std::get<OptionsError>(outcome);
    }

    // A fresh temporary folder for each test, removed with the fixture, so that config files of
    // one test never reach another.
    QTemporaryDir folder;
};

// With an empty argument list, every field keeps the value the window's lists start with, and
// nothing is recorded as given.
TEST_F(SessionOptionsTest, WithoutOptionsTheSessionStartsLikeTheWindowsLists)
{
    const SessionOptions options = Accepted({});
    EXPECT_EQ(options.port, 1);
    // PortListText builds the first list's entry from the port number: port 1 gives "1 COM1", and
    // port 3 gives "3 COM3" further on.
    EXPECT_EQ(options.PortListText(), u"1 COM1"_qs);
    EXPECT_TRUE(options.device.isEmpty());
    EXPECT_EQ(options.baud, u"1200"_qs);
    EXPECT_EQ(options.parity, u"0 no parity"_qs);
    // The trailing blank is part of the list's entry and is compared exactly.
    EXPECT_EQ(options.dataBits, u"8 bits "_qs);
    EXPECT_EQ(options.stopBits, u"0 stop1"_qs);
    EXPECT_TRUE(options.constant.isEmpty());
    EXPECT_EQ(options.flowUnit, FlowUnit::PerMinute);
    EXPECT_TRUE(options.csv.isEmpty());
    EXPECT_FALSE(options.CsvToStandardOutput());
    EXPECT_TRUE(options.config.isEmpty());
    EXPECT_FALSE(options.headless);
    EXPECT_TRUE(options.mqtt.isEmpty());
    EXPECT_TRUE(options.mqttTopic.isEmpty());
    EXPECT_TRUE(options.mqttUser.isEmpty());
    EXPECT_TRUE(options.mqttPasswordFile.isEmpty());
    EXPECT_TRUE(options.mqttCa.isEmpty());
    EXPECT_FALSE(options.noMqttDiscovery);
    EXPECT_TRUE(options.given.isEmpty());
}

// The file reader strips a UTF-8 byte order mark, CR before LF and blanks around keys and values.
// It skips blank lines and comment lines even when they are indented. Only the first "=" splits a
// line, and "#" inside a value is kept.
TEST_F(SessionOptionsTest, ReadsEveryKeyOfAConfigFileAroundCommentsAndBlankLines)
{
    // A byte order mark, Windows line ends, blanks around keys and values, an indented comment
    // and a value that holds "=" and "#".
    const QString path = Config("\xEF\xBB\xBF# Průtokoměr na zkušebně\r\n"
                                "\r\n"
                                "device = /dev/serial/by-id/usb-Meter_#1=a-if00\r\n"
                                "   # rychlost podle štítku\n"
                                "baud=9600\n"
                                "\t parity =  2 even\n"
                                "data-bits = 7 bits\n"
                                "stop-bits = 2 stop2\n"
                                "constant = 7.5\n"
                                "flow-unit = h\n"
                                "csv = zkušebna 1.csv\n"
                                "\n");
    const SessionOptions options = Accepted({ u"--config"_qs, path });
    EXPECT_EQ(options.config, path);
    EXPECT_EQ(options.device, u"/dev/serial/by-id/usb-Meter_#1=a-if00"_qs);
    EXPECT_EQ(options.baud, u"9600"_qs);
    EXPECT_EQ(options.parity, u"2 even"_qs);
    EXPECT_EQ(options.dataBits, u"7 bits"_qs);
    EXPECT_EQ(options.stopBits, u"2 stop2"_qs);
    EXPECT_EQ(options.constant, u"7.5"_qs);
    EXPECT_EQ(options.flowUnit, FlowUnit::PerHour);
    EXPECT_EQ(options.csv, u"zkušebna 1.csv"_qs);
    // The set of given names holds "config" and the key of every line read from the file, under
    // the file's key names, which are the option names without the dashes.
    const QSet<QString> given { u"config"_qs, u"device"_qs, u"baud"_qs, u"parity"_qs,
        u"data-bits"_qs, u"stop-bits"_qs, u"constant"_qs, u"flow-unit"_qs, u"csv"_qs };
    EXPECT_EQ(options.given, given);
    // The file sets a device only, so the port keeps its default and is not counted as given.
    EXPECT_FALSE(options.Given(u"port"_qs));
}

TEST_F(SessionOptionsTest, TheCommandLineWinsOverTheFile)
{
    const QString path = Config("port = 2\nbaud = 9600\nconstant = 7.5\ncsv = a.csv\n");
    // --baud comes before --config and still wins, so the order of the arguments does not decide
    // precedence: file values only fill what the command line left unset, as csv shows.
    const SessionOptions options = Accepted({ u"--baud"_qs, u"19200"_qs, u"--config"_qs, path,
        u"--constant=4.25"_qs, u"--headless"_qs });
    EXPECT_EQ(options.port, 2);
    EXPECT_EQ(options.baud, u"19200"_qs);
    EXPECT_EQ(options.constant, u"4.25"_qs);
    EXPECT_EQ(options.csv, u"a.csv"_qs);
    EXPECT_TRUE(options.headless);

    // --port and --device name the same thing: either on the command line replaces both.
    const QString withPort = Config("port = 5\n", u"port.conf"_qs);
    // Port and device are one choice: --device on the command line drops the file's "port = 5", so
    // port falls back to 1 and is not reported as given.
    const SessionOptions device
        = Accepted({ u"--config"_qs, withPort, u"--device"_qs, u"/dev/ttyUSB0"_qs });
    EXPECT_EQ(device.device, u"/dev/ttyUSB0"_qs);
    EXPECT_EQ(device.port, 1);
    EXPECT_FALSE(device.Given(u"port"_qs));

    const QString withDevice = Config("device = /dev/ttyACM0\n", u"device.conf"_qs);
    // In the other direction, --port clears the file's device and PortListText follows the new
    // number.
    const SessionOptions port = Accepted({ u"--config"_qs, withDevice, u"--port"_qs, u"3"_qs });
    EXPECT_TRUE(port.device.isEmpty());
    EXPECT_EQ(port.port, 3);
    EXPECT_EQ(port.PortListText(), u"3 COM3"_qs);
    EXPECT_FALSE(port.Given(u"device"_qs));
}

// List values are kept as typed, even with a leading blank, "+" or a fraction, because their
// checks come later. The constant alone is trimmed. An empty "--constant=" is accepted as empty,
// while an empty device or CSV path is refused in the next test.
TEST_F(SessionOptionsTest, TakesValuesAsTheListsAndTheConstantsBoxTakeThem)
{
    struct Case {
        QStringList options;
        // A pointer to a QString member lets one loop check a different field for each case,
        // applied with .* in the loop.
        QString SessionOptions::*field;
        QString expected;
    };
    // "--csv --port" shows that an option taking a value swallows the next argument whole, even
    // when it looks like an option.
    const std::vector<Case> cases {
        { { u"--baud"_qs, u"115200"_qs }, &SessionOptions::baud, u"115200"_qs },
        { { u"--baud=1200.9"_qs }, &SessionOptions::baud, u"1200.9"_qs },
        { { u"--parity"_qs, u"4 space"_qs }, &SessionOptions::parity, u"4 space"_qs },
        { { u"--data-bits"_qs, u" 7 bits"_qs }, &SessionOptions::dataBits, u" 7 bits"_qs },
        { { u"--stop-bits"_qs, u"1 stop1.5"_qs }, &SessionOptions::stopBits, u"1 stop1.5"_qs },
        { { u"--stop-bits"_qs, u"\t+ 2"_qs }, &SessionOptions::stopBits, u"\t+ 2"_qs },
        { { u"--constant"_qs, u" 7.5 "_qs }, &SessionOptions::constant, u"7.5"_qs },
        { { u"--constant"_qs, u"-0.125"_qs }, &SessionOptions::constant, u"-0.125"_qs },
        { { u"--constant"_qs, u"12"_qs }, &SessionOptions::constant, u"12"_qs },
        { { u"--constant="_qs }, &SessionOptions::constant, QString() },
        { { u"--csv"_qs, u"-"_qs }, &SessionOptions::csv, u"-"_qs },
        { { u"--csv=-"_qs }, &SessionOptions::csv, u"-"_qs },
        { { u"--csv"_qs, u"--port"_qs }, &SessionOptions::csv, u"--port"_qs },
        { { u"--mqtt"_qs, u"mqtts://[::1]:8884/"_qs }, &SessionOptions::mqtt,
            u"mqtts://[::1]:8884/"_qs },
        { { u"--mqtt-topic=zkušebna/průtok 1"_qs }, &SessionOptions::mqttTopic,
            u"zkušebna/průtok 1"_qs },
        { { u"--mqtt-user"_qs, u"měřidlo"_qs }, &SessionOptions::mqttUser, u"měřidlo"_qs },
        { { u"--mqtt-password-file"_qs, u"heslo"_qs }, &SessionOptions::mqttPasswordFile,
            u"heslo"_qs },
        { { u"--mqtt-ca"_qs, u"ca.pem"_qs }, &SessionOptions::mqttCa, u"ca.pem"_qs },
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure inside the loop with the argument list that caused it.
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        EXPECT_EQ(Accepted(c.options).*c.field, c.expected);
    }
    // "-" as the CSV path means standard output, whether it comes from the command line or from
    // the file.
    EXPECT_TRUE(Accepted({ u"--csv"_qs, u"-"_qs }).CsvToStandardOutput());
    EXPECT_TRUE(Accepted({ u"--config"_qs, Config("csv = -\n") }).CsvToStandardOutput());
    EXPECT_EQ(Accepted({ u"--flow-unit"_qs, u"s"_qs }).flowUnit, FlowUnit::PerSecond);
    EXPECT_EQ(Accepted({ u"--port=7"_qs }).port, 7);
    EXPECT_TRUE(Accepted({ u"--no-mqtt-discovery"_qs }).noMqttDiscovery);
    // In the file a switch is written as a word: "ano" sets it and "ne" leaves it cleared, while
    // on the command line the bare option sets it and a value is refused.
    EXPECT_TRUE(Accepted({ u"--config"_qs, Config("no-mqtt-discovery = ano\n") }).noMqttDiscovery);
    EXPECT_FALSE(Accepted({ u"--config"_qs, Config("no-mqtt-discovery = ne\n") }).noMqttDiscovery);
}

TEST_F(SessionOptionsTest, WrongUsageIsRefusedWithItsReasonInCzech)
{
    struct Case {
        QStringList options;
        // An empty file leaves whatever an earlier case wrote at the path; only cases that pass
        // --config read it.
        QByteArray file; // written as the config file when not empty
        QString fragment; // of the message
    };
    // All file cases share this one path; Config truncates, so each case's text replaces the one
    // before.
    const QString path = folder.filePath(u"meter.conf"_qs);
    const std::vector<Case> cases {
        { { u"--port"_qs, u"0"_qs }, {}, u"od 1 do 7"_qs },
        { { u"--port"_qs, u"8"_qs }, {}, u"„8“"_qs },
        { { u"--port=COM3"_qs }, {}, u"od 1 do 7"_qs },
        { { u"--port"_qs, u"2.5"_qs }, {}, u"od 1 do 7"_qs },
        { { u"--constant"_qs, u"7,5"_qs }, {}, u"desetinnou tečkou"_qs },
        { { u"--constant"_qs, u"sedm"_qs }, {}, u"„sedm“"_qs },
        { { u"--constant"_qs, u"1e5"_qs }, {}, u"--constant: "_qs },
        { { u"--flow-unit"_qs, u"hod"_qs }, {}, u"s, min nebo h"_qs },
        { { u"--flow-unit"_qs, u"MIN"_qs }, {}, u"s, min nebo h"_qs },
        { { u"--baud"_qs, u"rychle"_qs }, {}, u"začínat číslem"_qs },
        { { u"--parity"_qs, u"-"_qs }, {}, u"začínat číslem"_qs },
        { { u"--stop-bits"_qs, u".x"_qs }, {}, u"začínat číslem"_qs },
        { { u"--baud"_qs, u"99999999999"_qs }, {}, u"mimo rozsah"_qs },
        { { u"--parity"_qs, u"40000 odd"_qs }, {}, u"mimo rozsah"_qs },
        { { u"--data-bits="_qs }, {}, u"--data-bits: "_qs },
        { { u"--device="_qs }, {}, u"nesmí být prázdná"_qs },
        { { u"--prot"_qs, u"1"_qs }, {}, u"Neznámá volba „--prot“"_qs },
        { { u"-p"_qs, u"1"_qs }, {}, u"Neznámá volba „-p“"_qs },
        { { u"--"_qs }, {}, u"Neznámá volba „--“"_qs },
        { { u"bench1"_qs }, {}, u"Nečekaný argument „bench1“"_qs },
        { { u"--headless"_qs, u"--port"_qs }, {}, u"chybí hodnota"_qs },
        { { u"--headless=ano"_qs }, {}, u"nemá být hodnota"_qs },
        { { u"--baud"_qs, u"1200"_qs, u"--baud=9600"_qs }, {}, u"dvakrát"_qs },
        { { u"--port"_qs, u"1"_qs, u"--device"_qs, u"/dev/ttyUSB0"_qs }, {},
            u"nelze zadat zároveň"_qs },
        { { u"--config"_qs, path }, "# měřidlo\n\nbaud = 9600\nprot = 2\n",
            path + u", řádek 4: neznámý klíč „prot“"_qs },
        { { u"--config"_qs, path }, "baud 9600\n", path + u", řádek 1: chybí „=“"_qs },
        { { u"--config"_qs, path }, "\nport = 9\n", path + u", řádek 2: Port musí být"_qs },
        { { u"--config"_qs, path, u"--port"_qs, u"9"_qs }, "port = 2\n", u"--port: Port"_qs },
        { { u"--config"_qs, path }, "constant = 7,5\n", u"řádek 1: Konstanta"_qs },
        { { u"--config"_qs, path }, "flow-unit = l/min\n", u"řádek 1: Jednotka"_qs },
        { { u"--config"_qs, path }, "baud = 9600\n#\nbaud = 1200\n",
            u"řádek 3: klíč „baud“ je zadán podruhé (poprvé na řádku 1)"_qs },
        { { u"--config"_qs, path }, "port = 1\ndevice = /dev/ttyS0\n",
            u"řádek 2: port a zařízení nelze zadat zároveň"_qs },
        { { u"--config"_qs, path }, "config = other.conf\n", u"jen na příkazový řádek"_qs },
        { { u"--config"_qs, path }, "headless = ano\n", u"jen na příkazový řádek"_qs },
        { { u"--config"_qs, path, u"--config"_qs, path }, "", u"dvakrát"_qs },
        { { u"--mqtt"_qs, u"tcp://broker"_qs }, {},
            u"--mqtt: Adresa brokeru MQTT musí začínat"_qs },
        { { u"--mqtt"_qs, u"mqtt://broker:0"_qs }, {}, u"od 1 do 65535"_qs },
        { { u"--mqtt=mqtt://"_qs }, {}, u"chybí počítač"_qs },
        { { u"--mqtt-topic"_qs, u"a/+"_qs }, {}, u"--mqtt-topic: "_qs },
        { { u"--mqtt-user="_qs }, {}, u"--mqtt-user: "_qs },
        { { u"--no-mqtt-discovery=ano"_qs }, {}, u"nemá být hodnota"_qs },
        { { u"--mqtt-password"_qs, u"tajne"_qs }, {},
            u"Neznámá volba „--mqtt-password“. Heslo"_qs },
        { { u"--config"_qs, path }, "mqtt = ftp://broker\n", u"řádek 1: Adresa brokeru MQTT"_qs },
        { { u"--config"_qs, path }, "no-mqtt-discovery = možná\n", u"ano nebo ne"_qs },
        { { u"--config"_qs, path }, "mqtt-password = tajne\n", u"--mqtt-password-file SOUBOR"_qs },
        // An empty CSV path would record nothing without a word.
        { { u"--csv"_qs, u""_qs }, {}, u"--csv: Cesta k souboru CSV nesmí být prázdná"_qs },
        { { u"--csv= "_qs }, {}, u"nesmí být prázdná"_qs },
        { { u"--config"_qs, path }, "baud = 9600\ncsv =\n", u"řádek 2: Cesta k souboru CSV"_qs },
        { { u"--alarm-flow-high"_qs, u"osm"_qs }, {}, u"--alarm-flow-high: Mez alarmu"_qs },
        { { u"--alarm-flow-high"_qs, u"8,5"_qs }, {}, u"„8,5“"_qs },
        { { u"--alarm-flow-low=-1"_qs }, {}, u"nezáporné číslo"_qs },
        { { u"--alarm-volume"_qs, u"1e3"_qs }, {}, u"--alarm-volume: "_qs },
        { { u"--alarm-silence"_qs, u"0"_qs }, {}, u"kladné číslo"_qs },
        { { u"--alarm-delay"_qs, u"-2"_qs }, {}, u"--alarm-delay: "_qs },
        { { u"--alarm-flow-high"_qs, u"8"_qs, u"--alarm-flow-low"_qs, u"9.5"_qs }, {},
            u"alarm-flow-low 9.5) je vyšší než horní (alarm-flow-high 8)"_qs },
        { { u"--config"_qs, path, u"--alarm-flow-low"_qs, u"9"_qs }, "alarm-flow-high = 8\n",
            u"je vyšší než horní"_qs },
        { { u"--config"_qs, path }, "alarm-silence = půl minuty\n", u"řádek 1: Mez alarmu"_qs },
        // A setting that nothing would use.
        { { u"--mqtt"_qs, u"mqtt://127.0.0.1"_qs, u"--mqtt-spool"_qs, u"none"_qs,
              u"--mqtt-spool-max"_qs, u"64M"_qs },
            {}, u"(mqtt-spool-max) nemá s mqtt-spool none smysl"_qs },
        { { u"--config"_qs, path, u"--mqtt-spool-max=64M"_qs },
            "mqtt = mqtt://127.0.0.1\nmqtt-spool = none\n", u"mqtt-spool none"_qs },
        { { u"--config"_qs, path }, "mqtt-spool = none\nmqtt-spool-max = 1G\n",
            u"mqtt-spool none"_qs },
        { { u"--headless"_qs, u"--alarm-delay"_qs, u"5"_qs }, {},
            u"(alarm-delay) platí jen pro alarmy průtoku"_qs },
        { { u"--headless"_qs, u"--alarm-volume=100"_qs, u"--alarm-silence=30"_qs,
              u"--alarm-delay=0"_qs },
            {}, u"alarm-delay"_qs },
        { { u"--headless"_qs, u"--config"_qs, path }, "alarm-delay = 2\nalarm-volume = 5\n",
            u"alarm-flow-high nebo alarm-flow-low"_qs },
        // The commands of their own are no setting of a measurement.
        { { u"--port"_qs, u"1"_qs, u"--list-ports"_qs }, {},
            u"Volba „--list-ports“ se zadává sama, bez voleb měření (hydravelon --list-ports)."_qs },
        { { u"--headless"_qs, u"--version"_qs }, {}, u"„--version“ se zadává sama"_qs },
        { { u"--constant=1"_qs, u"--assign-port"_qs, u"1"_qs }, {},
            u"„--assign-port“ se zadává sama"_qs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString() + " / " + c.file.toStdString());
        if (!c.file.isEmpty())
            Config(c.file);
        // The helper already fails on an acceptance; the fields are then checked against its
        // default error.
        const OptionsError error = Refused(c.options);
        EXPECT_EQ(error.kind, OptionsError::Kind::WrongUsage);
        // Exit code 2 marks wrong usage. An unreadable config file gives 1 instead, as a later
        // test shows.
        EXPECT_EQ(error.ExitCode(), 2);
        EXPECT_TRUE(error.message.contains(c.fragment)) << error.message.toStdString();
    }
}

// Limits come from the file and the command line with a decimal point. The command line's
// --alarm-flow-high 9 overrides the file's 8.5. Silence and delay come from the file alone, and
// low and volume from the command line alone.
TEST_F(SessionOptionsTest, AlarmLimitsAreTakenWithADecimalPointFromEitherPlace)
{
    // Any() is false when no alarm option is given at all.
    EXPECT_FALSE(Accepted({}).alarms.Any());
    const QString path = Config("alarm-flow-high = 8.5\nalarm-silence = 30\nalarm-delay = 2\n");
    const SessionOptions options = Accepted({ u"--config"_qs, path, u"--alarm-flow-low=0.25"_qs,
        u"--alarm-volume"_qs, u"100"_qs, u"--alarm-flow-high"_qs, u"9"_qs });
    EXPECT_EQ(options.alarms.flowHigh, 9);
    EXPECT_EQ(options.alarms.flowLow, 0.25);
    EXPECT_EQ(options.alarms.volumeLitres, 100);
    EXPECT_EQ(options.alarms.silenceSeconds, 30);
    EXPECT_EQ(options.alarms.delaySeconds, 2);
    // The hysteresis is given in neither place and comes out as 0.02.
    EXPECT_EQ(options.alarms.hysteresis, 0.02);
    // A low limit equal to the high one is a range of one value, not a mistake.
    EXPECT_EQ(Accepted({ u"--alarm-flow-high=0"_qs, u"--alarm-flow-low=0"_qs }).alarms.flowLow, 0);

    // The delay needs a flow limit without a window; the window keeps it for the flow limits
    // typed into its alarm panel.
    EXPECT_EQ(Accepted({ u"--headless"_qs, u"--alarm-flow-low=1"_qs, u"--alarm-delay=3"_qs })
                  .alarms.delaySeconds,
        3);
    // Headless, the delay is accepted here because the file at path supplies alarm-flow-high,
    // which meets the rule that headless delay needs a flow limit.
    EXPECT_EQ(Accepted({ u"--config"_qs, path, u"--headless"_qs, u"--alarm-delay=4"_qs })
                  .alarms.delaySeconds,
        4);
    // With a window, the delay alone is accepted, since the flow limits may be typed into the
    // panel later.
    EXPECT_EQ(Accepted({ u"--alarm-delay=5"_qs }).alarms.delaySeconds, 5);
}

// The disk spool's size goes with a spool on disk, given or the default one.
TEST_F(SessionOptionsTest, TheSpoolsSizeIsTakenForASpoolOnDisk)
{
    // Only the broker and the size are given: the size applies to the default disk spool.
    const QString path = Config("mqtt = mqtt://127.0.0.1\nmqtt-spool-max = 64M\n");
    // "64M" is 64 × 2^20 = 67108864 bytes.
    EXPECT_EQ(Accepted({ u"--config"_qs, path }).mqttSpoolMax, std::int64_t { 64 } << 20);
    EXPECT_EQ(Accepted({ u"--config"_qs, path, u"--mqtt-spool"_qs, folder.filePath(u"spool"_qs) })
                  .mqttSpoolMax,
        std::int64_t { 64 } << 20);
    // "none" is kept in mqttSpool as the literal text, not turned into an empty path.
    EXPECT_EQ(Accepted({ u"--mqtt"_qs, u"mqtt://127.0.0.1"_qs, u"--mqtt-spool=none"_qs }).mqttSpool,
        u"none");
}

TEST_F(SessionOptionsTest, TheSpoolsSizeIsTakenFromAMegabyteToATebibyteAndNoNumberWrapsAround)
{
    // Accepted sizes run from 1M to 1024G inclusive, and a bare number counts bytes, so 1048575 is
    // one short of 1M. Without a range check before shifting, 17179869185G = (2^34 + 1) × 2^30
    // wraps past 2^64 to 2^30, that is 1G. 17179870208G = (2^34 + 1024) × 2^30 wraps to 1024G.
    // 8589934593G = (2^33 + 1) × 2^30 reaches 2^63 and turns negative.
    const struct {
        const char16_t* value;
        std::int64_t bytes; // 0: refused
    } sizes[] = {
        { u"1M", 1LL << 20 },
        { u"1024K", 1LL << 20 },
        { u"1048575", 0 },
        { u"256M", 256LL << 20 },
        { u"1024G", 1LL << 40 },
        { u"1048576M", 1LL << 40 },
        { u"1073741824K", 1LL << 40 },
        { u"1025G", 0 },
        { u"2000G", 0 },
        { u"1048577M", 0 },
        // A shift past 64 bits would leave 1G and 1024G.
        { u"17179869185G", 0 },
        { u"17179870208G", 0 },
        // Past 63 bits, negative.
        { u"8589934593G", 0 },
        { u"999999999999G", 0 },
        { u"999999999999M", 0 },
        { u"999999999999K", 0 },
    };
    // A zero in the table marks a refusal, whose message must cite the allowed range. Any other
    // value is the exact byte count expected.
    for (const auto& size : sizes) {
        const QString value = QString::fromUtf16(size.value);
        SCOPED_TRACE(value.toStdString());
        const QStringList options { u"--mqtt-spool-max"_qs, value };
        if (size.bytes == 0)
            EXPECT_TRUE(Refused(options).message.contains(u"od 1M do 1024G"));
        else
            EXPECT_EQ(Accepted(options).mqttSpoolMax, size.bytes);
    }
}

TEST_F(SessionOptionsTest, AConfigFileThatCannotBeReadIsAnError)
{
    // Over a megabyte of "#" followed by a valid key: its content alone would parse, so the
    // refusal comes from the file's size. A missing file is refused the same way.
    const QString large = Config(QByteArray(1024 * 1024, '#') + "\nport = 2\n", u"large.conf"_qs);
    for (const QString& path : { folder.filePath(u"missing.conf"_qs), large }) {
        SCOPED_TRACE(path.toStdString());
        // --port 2 on the command line does not spare the file from being read; an unreadable file
        // is an error even when every value could come from elsewhere.
        const OptionsError error = Refused({ u"--port"_qs, u"2"_qs, u"--config"_qs, path });
        EXPECT_EQ(error.kind, OptionsError::Kind::Unreadable);
        // Exit code 1 separates a file that cannot be read from wrong usage, which gives 2.
        EXPECT_EQ(error.ExitCode(), 1);
        // The message starts with the path, so the user sees which file failed before the reason.
        EXPECT_TRUE(error.message.startsWith(u"Konfigurační soubor " + path + u" nelze přečíst"))
            << error.message.toStdString();
    }
}

// A folder or a device is no config file: reading one would fail, never end (/dev/zero) or read
// nothing and start with the defaults (/dev/null). (A FIFO, which would wait for a writer for
// ever, is tried on the programs themselves, within a bound.)
TEST_F(SessionOptionsTest, AConfigPathThatIsNoRegularFileIsWrongUsage)
{
    // A folder with a config file's name, to be passed as --config.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder.conf"_qs));
    const std::pair<QString, const char16_t*> cases[] = {
        { folder.filePath(u"folder.conf"_qs), u"složka" },
        { u"/dev/zero"_qs, u"znakové zařízení" },
        { u"/dev/null"_qs, u"znakové zařízení" },
    };
    for (const auto& [path, what] : cases) {
        SCOPED_TRACE(path.toStdString());
        const OptionsError error = Refused({ u"--config"_qs, path });
        EXPECT_EQ(error.kind, OptionsError::Kind::WrongUsage);
        EXPECT_EQ(error.ExitCode(), 2);
        // The whole message is fixed: the path followed by what kind of thing the path is.
        EXPECT_EQ(error.message,
            u"Konfigurační soubor " + path + u" není obyčejný soubor, ale "
                + QString::fromUtf16(what) + u'.');
    }
}

// A control character in a line would go into a device's name or a topic unseen; the line is
// named. A tab is a blank around the key and the value, and a CR before the line end is the
// line end of a file written on Windows.
TEST_F(SessionOptionsTest, ControlCharactersInAConfigLineAreRefusedWithItsNumber)
{
    // The explicit lengths 36 and 10 keep the NUL bytes, which a C string would end at. Positions
    // are 1-based within the line: "device = /dev/ttyUSB0" is 21 characters, so its NUL is the
    // 22nd. In "constant = 7.5" the ESC comes 15th. A file of lone CRs has no LF, so it is one
    // line, and its first CR is refused. U+0085 arrives as the two UTF-8 bytes C2 85, so the check
    // runs on decoded characters.
    const std::pair<QByteArray, const char16_t*> refused[] = {
        { QByteArray("baud = 9600\ndevice = /dev/ttyUSB0\0x\n", 36),
            u"řádek 2: řádek obsahuje řídicí znak U+0000 (NUL) (22. znak)" },
        { "mqtt-topic = hala/m1\rhala/m2\n",
            u"řádek 1: řádek obsahuje řídicí znak U+000D (CR) "
            u"uprostřed řádku" },
        { "# Classic Mac line ends\rbaud = 9600\r", u"řádek 1: řádek obsahuje řídicí znak U+000D" },
        { "\nconstant = 7.5\x1b[2J\n", u"řádek 2: řádek obsahuje řídicí znak U+001B (15. znak)" },
        { "baud = 9600\x7f\n", u"řádek 1: řádek obsahuje řídicí znak U+007F" },
        { "mqtt-user = a\xC2\x85"
          "b\n",
            u"řádek 1: řádek obsahuje řídicí znak U+0085" },
        { "baud = 9600\v\n", u"řídicí znak U+000B" },
        { "port = 1\n# pozn\x01mka\n", u"řádek 2: řádek obsahuje řídicí znak U+0001" },
        { "device = /dev/tty\tUSB0\n", u"řádek 1: hodnota obsahuje tabulátor" },
        { QByteArray("\xFF\xFEp\0o\0r\0t\0", 10), u"je v kódování UTF-16; uložte ho v UTF-8" },
    };
    // Every case writes to this one path, so the message is checked to name it.
    const QString path = folder.filePath(u"meter.conf"_qs);
    for (const auto& [text, fragment] : refused) {
        // Percent-encoding makes the control bytes visible in the trace.
        SCOPED_TRACE(text.toPercentEncoding().toStdString());
        Config(text);
        const OptionsError error = Refused({ u"--config"_qs, path });
        EXPECT_EQ(error.ExitCode(), 2);
        EXPECT_TRUE(error.message.contains(path)) << error.message.toStdString();
        EXPECT_TRUE(error.message.contains(QString::fromUtf16(fragment)))
            << error.message.toStdString();
    }

    // CRLF, tabs around the key and the value, a lone CR ending the last line and a missing final
    // newline are all accepted and leave the same device.
    const std::pair<QByteArray, const char16_t*> accepted[] = {
        { "baud = 1200\r\ndevice = /dev/ttyUSB0\r\n", u"/dev/ttyUSB0" },
        { "device\t=\t/dev/ttyUSB0\t\r\n", u"/dev/ttyUSB0" },
        { "\tdevice = /dev/ttyUSB0\r", u"/dev/ttyUSB0" },
        { "device = /dev/ttyUSB0", u"/dev/ttyUSB0" },
    };
    for (const auto& [text, device] : accepted) {
        SCOPED_TRACE(text.toPercentEncoding().toStdString());
        EXPECT_EQ(Accepted({ u"--config"_qs, Config(text) }).device, QString::fromUtf16(device));
    }
}

// A value quoted back in a message is cut: a hostile or mistaken value of any length gives a
// message of a few lines that still shows how it begins.
TEST_F(SessionOptionsTest, AnOverlongValueIsQuotedCut)
{
    // Each length is far above the cut, so a report quoting the value whole would be far over 600
    // characters.
    const QString digits(900000, u'9');
    const QString host(70000, u'h');
    const QString key(70000, u'k');
    const struct {
        const char* name;
        QStringList options;
        QString begins; // the start of the value as it must be quoted
    } cases[] = {
        { "a constant of 900 000 digits", { u"--constant"_qs, digits + u'x' }, digits },
        { "a host of 70 000 characters", { u"--mqtt"_qs, u"mqtt://"_qs + host + u'!' }, host },
        { "an option of 70 000 characters", { u"--"_qs + key }, u"--"_qs + key },
        { "a key of 70 000 characters",
            { u"--config"_qs, Config(key.toUtf8() + " = 1\n", u"long.conf"_qs) }, key },
        { "a value of 900 000 digits in the file",
            { u"--config"_qs, Config("constant = " + digits.toUtf8() + "x\n", u"value.conf"_qs) },
            digits },
    };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.name);
        // Report() is the full text the user would see; its size bound shows the quoted value was
        // cut, however long the input.
        const QString report = Refused(tried.options).Report();
        EXPECT_LT(report.size(), 600) << report.left(1000).toStdString();
        // A cut value keeps its first kLongestEcho characters and ends with "…" inside the quote
        // marks.
        EXPECT_TRUE(report.contains(u"„" + tried.begins.left(kLongestEcho) + u"…“"))
            << report.left(1000).toStdString();
    }
    // A short value is quoted whole, and a cut never splits a character in two.
    EXPECT_EQ(CutEcho(u"7,5"_qs), u"7,5"_qs);
    // The limit is inclusive: a value of exactly kLongestEcho characters is quoted whole, with no
    // ellipsis.
    EXPECT_EQ(CutEcho(QString(kLongestEcho, u'x')), QString(kLongestEcho, u'x'));
    // The emoji is one character but two UTF-16 units, so the string is kLongestEcho + 1 units
    // long. Cutting at kLongestEcho would split the pair, so the whole character goes, and
    // kLongestEcho − 1 x's remain before the ellipsis.
    const QString emoji = QString(kLongestEcho - 1, u'x') + QString::fromUtf8("\xF0\x9F\x92\xA7");
    EXPECT_EQ(CutEcho(emoji), QString(kLongestEcho - 1, u'x') + u'…');
    // CutLongQuotes cuts only the quoted part that is too long and leaves the short „c“ and the
    // text between the quotes as they were.
    EXPECT_EQ(CutLongQuotes(u"a „"_qs + digits + u"“ b „c“"_qs),
        u"a „"_qs + digits.left(kLongestEcho) + u"…“ b „c“"_qs);
}

// Help is help: whatever else is given is neither read nor checked.
TEST_F(SessionOptionsTest, HelpReadsAndChecksNothingElse)
{
    // --help or -h anywhere is accepted, even next to a missing config file or a port out of
    // range, so nothing else is read or checked.
    for (const QStringList& options : { QStringList { u"--help"_qs }, QStringList { u"-h"_qs },
             QStringList { u"--headless"_qs, u"--config"_qs, folder.filePath(u"missing.conf"_qs),
                 u"--help"_qs },
             QStringList { u"--port"_qs, u"9"_qs, u"-h"_qs } }) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        EXPECT_TRUE(Accepted(options).help);
    }
    EXPECT_FALSE(Accepted({}).help);
    // Help takes no value: "--help=ano" is wrong usage with exit code 2.
    EXPECT_EQ(Refused({ u"--help=ano"_qs }).ExitCode(), 2);
    // Help is a command-line option only and cannot be set from a file.
    EXPECT_TRUE(Refused({ u"--config"_qs, Config("help = ano\n") })
                    .message.contains(u"jen na příkazový řádek"));
    // SessionHelp returns the help text, which must name the headless form and the main options
    // with their argument words.
    const QString help = SessionHelp();
    for (const char16_t* line : { u"hydravelon --headless [volby]", u"--config SOUBOR",
             u"--csv SOUBOR", u"--mqtt URL", u"--device CESTA" })
        EXPECT_TRUE(help.contains(QString::fromUtf16(line))) << help.toStdString();
}

TEST_F(SessionOptionsTest, TheExampleConfigOfThePackageIsAccepted)
{
    // HYDRAVELON_EXAMPLE_CONFIG is a compile-time definition holding the path of the packaged
    // example file.
    const SessionOptions options
        = Accepted({ u"--config"_qs, QStringLiteral(HYDRAVELON_EXAMPLE_CONFIG) });
    // The example names its meter by a stable by-id device path rather than a port number.
    EXPECT_TRUE(options.device.startsWith(u"/dev/serial/by-id/"));
    EXPECT_FALSE(options.Given(u"port"_qs));
    EXPECT_EQ(options.constant, u"7.5"_qs);
    EXPECT_EQ(options.flowUnit, FlowUnit::PerMinute);
    // Relative, so that the service writes it into its own state folder.
    EXPECT_EQ(options.csv, u"mereni.csv"_qs);
}

} // namespace
} // namespace hydravelon
