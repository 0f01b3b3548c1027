// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_messages.h"
#include "csv_format.h"
#include "mqtt_messages.h"
#include "mqtt_options.h"
#include "mqtt_settings.h"
#include "password_file.h"
#include "session_options.h"
#include "stamped.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <mosquitto.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace hydravelon
{
namespace
{

const QDateTime kTime(QDate(2026, 12, 12), QTime(14, 5, 9, 123), Qt::OffsetFromUTC, 3600);

StampedReading Stamped(double frequency, std::optional<double> flow, double constant)
{
    return testing::Stamped({ frequency, flow, constant }, {}, kTime);
}

// A locale for the time of a test, as Qt's default, the C library's and C++'s global one; each
// is put back as it was.
class LocaleScope
{
public:
    explicit LocaleScope(const char* name)
        : m_c(std::setlocale(LC_ALL, nullptr))
    {
        m_set = std::setlocale(LC_ALL, name) != nullptr;
        if (!m_set)
            return;
        std::locale::global(std::locale(name));
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
    }
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, m_c.c_str());
        std::locale::global(m_cpp);
        QLocale::setDefault(m_qt);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    bool Set() const { return m_set; }

private:
    const std::string m_c;
    const std::locale m_cpp;
    const QLocale m_qt;
    bool m_set = false;
};

// Numbers are written alike in the C locale every test starts in and on a Czech desktop, whose
// decimal separator is a comma.
class InLocale : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        m_scope = std::make_unique<LocaleScope>(GetParam());
        // A missing locale would make this the C locale's test again, passing whatever the code
        // does; tools/packages.sh generates it.
        ASSERT_TRUE(m_scope->Set()) << "the locale " << GetParam() << " is missing";
        if (std::string(GetParam()) != "C") {
            ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
            ASSERT_EQ(QLocale().decimalPoint(), u","_qs);
            ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
        }
    }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<LocaleScope> m_scope;
};

std::string LocaleName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "C" ? "C" : "Czech";
}

QJsonObject ParsedObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_TRUE(document.isObject()) << json.toStdString();
    return document.object();
}

// ---- The broker's URL ----

TEST(MqttUrl, TakesHostAndPortWithTheDefaultPortOfEachScheme)
{
    struct Case {
        const char16_t* url;
        const char16_t* host;
        std::uint16_t port;
        bool tls;
        const char16_t* hostPort;
    };
    const Case cases[] {
        { u"mqtt://broker.example.org", u"broker.example.org", 1883, false,
            u"broker.example.org:1883" },
        { u"mqtts://broker.example.org", u"broker.example.org", 8883, true,
            u"broker.example.org:8883" },
        { u"mqtt://Broker.Local:1884/", u"broker.local", 1884, false, u"broker.local:1884" },
        { u"MQTTS://10.0.0.5:65535", u"10.0.0.5", 65535, true, u"10.0.0.5:65535" },
        { u"mqtt://localhost:1", u"localhost", 1, false, u"localhost:1" },
        { u"mqtt://b:01883", u"b", 1883, false, u"b:1883" },
        { u"mqtt://[::1]", u"::1", 1883, false, u"[::1]:1883" },
        { u"mqtts://[fd00::5:1]:8884/", u"fd00::5:1", 8884, true, u"[fd00::5:1]:8884" },
        { u" mqtt://my_host ", u"my_host", 1883, false, u"my_host:1883" },
    };
    for (const Case& c : cases) {
        const QString url = QString::fromUtf16(c.url);
        SCOPED_TRACE(url.toStdString());
        const auto parsed = ParseMqttUrl(url);
        const auto* endpoint = std::get_if<MqttEndpoint>(&parsed);
        ASSERT_TRUE(endpoint) << std::get<QString>(parsed).toStdString();
        EXPECT_EQ(*endpoint, (MqttEndpoint { QString::fromUtf16(c.host), c.port, c.tls }));
        EXPECT_EQ(endpoint->HostPort(), QString::fromUtf16(c.hostPort));
    }
}

TEST(MqttUrl, RefusesWhatIsNoBrokersAddressWithoutRepeatingIt)
{
    const std::pair<const char16_t*, const char16_t*> cases[] {
        { u"", u"mqtt://počítač[:port]" },
        { u"broker.example.org", u"mqtt://počítač[:port]" },
        { u"http://broker", u"ne „http://“" },
        { u"ws://broker:9001", u"ne „ws://“" },
        { u"mqtt://", u"chybí počítač" },
        { u"mqtt://:1883", u"chybí počítač" },
        { u"mqtt:///", u"chybí počítač" },
        { u"mqtt://[]:1883", u"adresa IPv6" },
        { u"mqtt://broker:0", u"od 1 do 65535, ne „0“" },
        { u"mqtt://broker:65536", u"od 1 do 65535, ne „65536“" },
        { u"mqtt://broker:", u"od 1 do 65535, ne „“" },
        { u"mqtt://broker:+80", u"od 1 do 65535" },
        { u"mqtt://broker:18 83", u"od 1 do 65535" },
        { u"mqtt://broker:99999999999", u"od 1 do 65535" },
        { u"mqtt://broker:port", u"od 1 do 65535" },
        { u"mqtt://::1", u"v hranatých závorkách" },
        { u"mqtt://[::1", u"uzavírací „]“" },
        { u"mqtt://[::1]x", u"jen „:port“" },
        { u"mqtt://[zz::1]", u"adresa IPv6" },
        { u"mqtt://[::1%eth0]", u"adresa IPv6" },
        { u"mqtt://bro ker", u"jen písmena" },
        { u"mqtt://brokér", u"jen písmena" },
        { u"mqtt://bro%6Ber", u"jen písmena" },
        { u"mqtt://broker/topic", u"cestu" },
        { u"mqtt://broker//", u"cestu" },
        { u"mqtt://broker?clientid=x", u"dotaz" },
        { u"mqtt://broker/#frag", u"kotvu" },
        { u"mqtt://user@broker", u"uživatele ani heslo" },
        { u"mqtts://user:hunter2@broker:8883", u"--mqtt-password-file" },
        { u"mqtts://:hunter2@broker", u"--mqtt-user" },
    };
    for (const auto& [url, says] : cases) {
        const QString text = QString::fromUtf16(url);
        SCOPED_TRACE(text.toStdString());
        const auto parsed = ParseMqttUrl(text);
        const auto* why = std::get_if<QString>(&parsed);
        ASSERT_TRUE(why);
        EXPECT_TRUE(why->contains(QString::fromUtf16(says))) << why->toStdString();
        EXPECT_FALSE(why->contains(u"hunter2")) << why->toStdString();
        // One sentence.
        EXPECT_TRUE(why->endsWith(u'.')) << why->toStdString();

        // As an option it is wrong usage, named after the option.
        const auto options = ParseSessionOptions({ u"hydravelon"_qs, u"--mqtt"_qs, text });
        const auto* error = std::get_if<OptionsError>(&options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ExitCode(), 2);
        EXPECT_EQ(error->message, u"--mqtt: " + *why);
    }
}

TEST(MqttTopicPrefix, IsATopicToPublishTo)
{
    for (const char16_t* good :
        { u"hydravelon/dilna/com1", u"a", u"zkušebna 1/průtok", u"a//b", u"hydravelon/$x" }) {
        SCOPED_TRACE(QString::fromUtf16(good).toStdString());
        EXPECT_TRUE(TopicPrefixProblem(QString::fromUtf16(good)).isEmpty());
    }
    const std::pair<QString, const char16_t*> bad[] {
        { QString(), u"prázdný" },
        { u"a/+/b"_qs, u"„+“ a „#“" },
        { u"a/#"_qs, u"„+“ a „#“" },
        { QString(u"a"_qs + QChar(u'\0') + u"b"_qs), u"řídicí" },
        { u"a\nb"_qs, u"řídicí" },
        { QString(u"a"_qs + QChar(0xD800) + u"b"_qs), u"neplatné" },
        { u"$SYS/x"_qs, u"„$“" },
        { u"/hydravelon"_qs, u"„/“" },
        { u"hydravelon/"_qs, u"„/“" },
        { QString(u"a"_qs + QChar(0xFDD0)), u"neplatné" },
        { QString(u"a"_qs + QChar(0xFFFE)), u"neplatné" },
        { QString(u"a"_qs + QChar(0xFFFF)), u"neplatné" },
        { QString::fromUcs4(U"a\U0001FFFF"), u"neplatné" },
        { QString(65535 - 8 + 1, u'a'), u"nejvýše 65527 bajtů v UTF-8" },
        // The limit is in bytes: "ř" takes two.
        { QString(32764, u'ř'), u"tento má 65528." },
    };
    for (const auto& [prefix, says] : bad) {
        SCOPED_TRACE(prefix.left(40).toStdString());
        const QString why = TopicPrefixProblem(prefix);
        EXPECT_TRUE(why.contains(QString::fromUtf16(says))) << why.toStdString();
    }
    EXPECT_TRUE(TopicPrefixProblem(QString(65535 - 8, u'a')).isEmpty());
}

TEST(MqttTopicPrefix, EveryTopicOfAPrefixTakenIsOneTheBrokersLibraryTakes)
{
    const QString prefixes[] {
        u"hydravelon/dilna/com1"_qs,
        u"zkušebna 1/průtok"_qs,
        u"a//b"_qs,
        QString::fromUcs4(U"m\U0001F4A7/\uFDCF\uFDF0\uFFFD"),
        QString(65535 - 8, u'a'),
        QString(32763, u'ř') + u'a',
        // Noncharacters and control characters, which the library refuses: refused at the start.
        QString(u"a"_qs + QChar(0xFDEF)),
        QString(u"a"_qs + QChar(0x9F)),
        QString(65535 - 7, u'a'),
    };
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.left(40).toStdString());
        QList<QByteArray> topics { prefix.toUtf8() + "/reading", prefix.toUtf8() + "/status",
            PortMessage(prefix, u"COM ZAPNUT"_qs, {}).topic };
        for (const MqttMessage& config : DiscoveryMessages(prefix, FlowUnit::PerMinute))
            topics.append(config.topic);
        bool libraryTakesAll = true;
        for (const QByteArray& topic : topics) {
            const int length = static_cast<int>(std::min<qsizetype>(topic.size(), 65536));
            libraryTakesAll = libraryTakesAll && topic.size() <= 65535
                && mosquitto_validate_utf8(topic.constData(), length) == MOSQ_ERR_SUCCESS
                && mosquitto_pub_topic_check2(topic.constData(), topic.size()) == MOSQ_ERR_SUCCESS;
        }
        EXPECT_EQ(TopicPrefixProblem(prefix).isEmpty(), libraryTakesAll);
    }
}

// ---- Numbers and the reading ----

using MqttJson = InLocale;

TEST_P(MqttJson, NumbersAreTheCsvsDigitsAndReadBackBitForBit)
{
    const double max = std::numeric_limits<double>::max();
    const std::pair<double, const char*> cases[] {
        { 57, "57" },
        { 7.6, "7.6" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 0.12722225, "0.12722225" },
        { -3.5, "-3.5" },
        { 0, "0" },
        { -0.0, "-0.0" },
        { 1e-6, "0.000001" },
        { 1e-7, "1e-07" },
        { 1e15, "1000000000000000" },
        { 1e16, "1e+16" },
        { 1e20, "1e+20" },
        { 5e-324, "5e-324" },
        { max, "1.7976931348623157e+308" },
        { -max, "-1.7976931348623157e+308" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        const QByteArray json = JsonNumber(value);
        EXPECT_EQ(json, QByteArray(text));
        if (!std::isfinite(value))
            continue;
        // Where the CSV has this digits, they are the same (the sign of a zero aside), and the
        // CSV's decimal comma is the only change the comma convention makes.
        if (value != 0 || !std::signbit(value)) {
            EXPECT_EQ(json, CsvNumber(value, '.'));
            EXPECT_EQ(CsvNumber(value, ','), QByteArray(json).replace('.', ','));
        }
        // Qt keeps a number without a fraction as an integer, which has no negative zero;
        // other readers (JavaScript's, Python's) keep the sign of "-0.0", as strtod does.
        const double read = value == 0 && std::signbit(value)
            ? std::strtod(json.constData(), nullptr)
            : QJsonDocument::fromJson("[" + json + "]").array().at(0).toDouble(-1);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value));
    }
}

TEST_P(MqttJson, AReadingIsTheCsvLinesFieldsAsJson)
{
    const StampedReading stamped = Stamped(57.5, 7.66667, 7.5);
    const double volume = 0.12722225;
    const MqttMessage message
        = ReadingMessage(u"hydravelon/dilna/com1"_qs, stamped, volume, FlowUnit::PerMinute, 41);
    EXPECT_EQ(message.topic, "hydravelon/dilna/com1/reading");
    EXPECT_FALSE(message.retained);
    // The keys in this order, so that a person reading the messages reads them as the CSV.
    EXPECT_EQ(message.payload,
        "{\"time\":\"2026-12-12T14:05:09.123+01:00\",\"frequency_Hz\":57.5,\"flow\":7.66667,"
        "\"flow_unit\":\"l/min\",\"constant\":7.5,\"volume_L\":0.12722225,\"seq\":41}");

    const QJsonObject json = ParsedObject(message.payload);
    EXPECT_EQ(json.keys().size(), 7);
    EXPECT_EQ(json.value(u"seq"_qs).toInteger(), 41);
    EXPECT_EQ(json.value(u"time"_qs).toString(), IsoTimeWithOffset(kTime));
    EXPECT_EQ(json.value(u"frequency_Hz"_qs).toDouble(), 57.5);
    EXPECT_EQ(json.value(u"flow"_qs).toDouble(), 7.66667);
    EXPECT_EQ(json.value(u"flow_unit"_qs).toString(), u"l/min"_qs);
    EXPECT_EQ(json.value(u"constant"_qs).toDouble(), 7.5);
    EXPECT_EQ(json.value(u"volume_L"_qs).toDouble(), volume);

    // The CSV line with a decimal point holds the same texts, field by field.
    const QByteArrayList fields
        = CsvLine(stamped, volume, CsvConvention { ',', '.' }).chopped(2).split(',');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(message.payload,
        "{\"time\":\"" + fields[0] + "\",\"frequency_Hz\":" + fields[1] + ",\"flow\":" + fields[2]
            + ",\"flow_unit\":\"l/min\",\"constant\":" + fields[3] + ",\"volume_L\":" + fields[4]
            + ",\"seq\":41}");
    // The comma convention's line: the same digits with a decimal comma.
    EXPECT_EQ(CsvLine(stamped, volume, CsvConvention { ';', ',' }),
        "2026-12-12T14:05:09.123+01:00;57,5;7,66667;7,5;0,12722225\r\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, MqttJson, ::testing::Values("C", "cs_CZ.UTF-8"), LocaleName);

TEST(MqttReading, TheFlowIsNullWithoutAConstantAndTheUnitFollowsTheChoice)
{
    const std::pair<FlowUnit, const char16_t*> units[] { { FlowUnit::PerSecond, u"l/s" },
        { FlowUnit::PerMinute, u"l/min" }, { FlowUnit::PerHour, u"l/h" } };
    for (const auto& [unit, text] : units) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        const QJsonObject json = ParsedObject(
            ReadingMessage(u"p"_qs, Stamped(57, std::nullopt, 0), 0, unit, 1).payload);
        EXPECT_TRUE(json.value(u"flow"_qs).isNull());
        EXPECT_TRUE(json.contains(u"flow"_qs));
        EXPECT_EQ(json.value(u"constant"_qs).toDouble(), 0);
        EXPECT_EQ(json.value(u"flow_unit"_qs).toString(), QString::fromUtf16(text));
    }
    // A reading no JSON number holds is null rather than a text that breaks the message.
    const double inf = std::numeric_limits<double>::infinity();
    const QJsonObject json = ParsedObject(
        ReadingMessage(u"p"_qs, Stamped(inf, inf, 1e-320), 0, FlowUnit::PerMinute, 1).payload);
    EXPECT_TRUE(json.value(u"frequency_Hz"_qs).isNull());
    EXPECT_TRUE(json.value(u"flow"_qs).isNull());
    EXPECT_EQ(json.value(u"constant"_qs).toDouble(), 1e-320);
}

TEST(MqttReading, ThePortsStatusIsRetainedWithItsReason)
{
    const std::tuple<const char16_t*, const char16_t*, const char*> cases[] {
        { u"COM ZAPNUT", u"", "COM ZAPNUT" },
        { u"COM VYPNUT ", u"", "COM VYPNUT" },
        { u"COM CHYBA", u"Zařízení /dev/ttyUSB0 bylo odpojeno.",
            "COM CHYBA: Zařízení /dev/ttyUSB0 bylo odpojeno." },
    };
    for (const auto& [status, reason, payload] : cases) {
        SCOPED_TRACE(payload);
        const MqttMessage message
            = PortMessage(u"a/b"_qs, QString::fromUtf16(status), QString::fromUtf16(reason));
        EXPECT_EQ(message, (MqttMessage { "a/b/port", QByteArray(payload), true }));
    }
}

// ---- Home Assistant's discovery ----

// `<prefix>/alarm` is one retained state for every kind: Home Assistant's binary sensor reads
// "active" alone, so the end of one kind while another lasts must leave it on.
TEST(MqttAlarm, TheRetainedAlarmIsActiveWhileAnyKindIs)
{
    const QDateTime one(QDate(2026, 12, 13), QTime(12, 0, 1), QTimeZone(3600));
    const QDateTime two = one.addSecs(1);
    const AlarmEvent flowOn { AlarmKind::FlowHigh, true, one, 9.5, 8 };
    const AlarmEvent volumeOn { AlarmKind::Volume, true, two, 100, 100 };
    const AlarmEvent flowOff { AlarmKind::FlowHigh, false, one, 7, 8 };
    const AlarmEvent volumeOff { AlarmKind::Volume, false, two, 100, 100 };
    struct Step {
        std::optional<AlarmEvent> event; // none: the state before any
        const char* payload;
    };
    const Step steps[] {
        { std::nullopt, R"({"active":false})" },
        { flowOn,
            R"({"active":true,"kind":"flow-high","since":"2026-12-13T12:00:01.000+01:00",)"
            R"("value":9.5,"limit":8,"unit":"l/min"})" },
        { volumeOn,
            R"({"active":true,"kind":"volume","since":"2026-12-13T12:00:02.000+01:00",)"
            R"("value":100,"limit":100,"unit":"l"})" },
        // The flow's end leaves the volume's alarm on.
        { flowOff,
            R"({"active":true,"kind":"volume","since":"2026-12-13T12:00:02.000+01:00",)"
            R"("value":100,"limit":100,"unit":"l"})" },
        { volumeOff,
            R"({"active":false,"kind":"volume","since":"2026-12-13T12:00:02.000+01:00",)"
            R"("value":100,"limit":100,"unit":"l"})" },
        // The flow's alarm again while the volume's is back: the one that started last is told,
        // and the other is told again when it ends.
        { flowOn,
            R"({"active":true,"kind":"flow-high","since":"2026-12-13T12:00:01.000+01:00",)"
            R"("value":9.5,"limit":8,"unit":"l/min"})" },
        { volumeOn,
            R"({"active":true,"kind":"volume","since":"2026-12-13T12:00:02.000+01:00",)"
            R"("value":100,"limit":100,"unit":"l"})" },
        { volumeOff,
            R"({"active":true,"kind":"flow-high","since":"2026-12-13T12:00:01.000+01:00",)"
            R"("value":9.5,"limit":8,"unit":"l/min"})" },
    };
    CombinedAlarm alarm;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.payload);
        if (step.event)
            alarm.Take(*step.event);
        const MqttMessage message = alarm.Message(u"hala/m1"_qs, FlowUnit::PerMinute);
        EXPECT_EQ(message.topic, "hala/m1/alarm");
        EXPECT_EQ(message.payload.toStdString(), step.payload);
        EXPECT_TRUE(message.retained);
    }
}

TEST(MqttDiscovery, ThreeSensorsOfOneDeviceAsHomeAssistantReadsThem)
{
    const QString prefix = u"hydravelon/dílna 2/com3"_qs;
    const std::pair<FlowUnit, const char16_t*> units[] { { FlowUnit::PerSecond, u"L/s" },
        { FlowUnit::PerMinute, u"L/min" }, { FlowUnit::PerHour, u"L/h" } };
    for (const auto& [unit, flowUnit] : units) {
        SCOPED_TRACE(QString::fromUtf16(flowUnit).toStdString());
        const QList<MqttMessage> messages = DiscoveryMessages(prefix, unit);
        ASSERT_EQ(messages.size(), 3);
        struct Expected {
            const char* object;
            const char16_t* name;
            const char16_t* unit;
            const char16_t* deviceClass;
            const char16_t* stateClass;
            const char16_t* field;
        };
        const Expected expected[] {
            { "frequency", u"Frekvence", u"Hz", u"frequency", u"measurement", u"frequency_Hz" },
            { "flow", u"Průtok", flowUnit, u"volume_flow_rate", u"measurement", u"flow" },
            { "volume", u"Objem", u"L", u"water", u"total_increasing", u"volume_L" },
        };
        QJsonObject device;
        QSet<QString> uniqueIds;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const Expected& e = expected[i];
            SCOPED_TRACE(e.object);
            const MqttMessage& message = messages[i];
            // Node ids take letters, digits, "_" and "-" only; the hash is the exact prefix's.
            EXPECT_TRUE(
                QRegularExpression(u"^homeassistant/sensor/hydravelon_d_lna_2_com3_[0-9a-f]{8}/"_qs
                    + QString::fromLatin1(e.object) + u"/config$")
                    .match(QString::fromUtf8(message.topic))
                    .hasMatch())
                << message.topic.toStdString();
            EXPECT_TRUE(message.retained);
            const QJsonObject config = ParsedObject(message.payload);
            const QStringList configKeys = config.keys();
            const QSet<QString> keys(configKeys.cbegin(), configKeys.cend());
            const QSet<QString> expectedKeys { u"name"_qs, u"unique_id"_qs, u"state_topic"_qs,
                u"value_template"_qs, u"unit_of_measurement"_qs, u"device_class"_qs,
                u"state_class"_qs, u"availability_topic"_qs, u"payload_available"_qs,
                u"payload_not_available"_qs, u"device"_qs, u"origin"_qs };
            EXPECT_EQ(keys, expectedKeys);
            EXPECT_EQ(config[u"name"_qs].toString(), QString::fromUtf16(e.name));
            EXPECT_EQ(config[u"state_topic"_qs].toString(), prefix + u"/reading");
            EXPECT_EQ(config[u"value_template"_qs].toString(),
                u"{{ value_json." + QString::fromUtf16(e.field) + u" }}");
            EXPECT_EQ(config[u"unit_of_measurement"_qs].toString(), QString::fromUtf16(e.unit));
            EXPECT_EQ(config[u"device_class"_qs].toString(), QString::fromUtf16(e.deviceClass));
            EXPECT_EQ(config[u"state_class"_qs].toString(), QString::fromUtf16(e.stateClass));
            EXPECT_EQ(config[u"availability_topic"_qs].toString(), prefix + u"/status");
            EXPECT_EQ(config[u"payload_available"_qs].toString(), u"online"_qs);
            EXPECT_EQ(config[u"payload_not_available"_qs].toString(), u"offline"_qs);
            // Home Assistant logs who sent a config by its origin's name and version.
            const QJsonObject origin = config[u"origin"_qs].toObject();
            EXPECT_EQ(origin[u"name"_qs].toString(), u"hydravelon"_qs);
            EXPECT_EQ(
                origin[u"sw_version"_qs].toString(), QString::fromUtf16(HYDRAVELON_VERSION_TEXT));
            uniqueIds.insert(config[u"unique_id"_qs].toString());
            EXPECT_FALSE(config[u"unique_id"_qs].toString().isEmpty());

            // The field the template reads is in every reading.
            const QJsonObject reading
                = ParsedObject(ReadingMessage(prefix, Stamped(57, 7.6, 7.5), 1, unit, 1).payload);
            EXPECT_TRUE(reading.contains(QString::fromUtf16(e.field)));

            const QJsonObject own = config[u"device"_qs].toObject();
            if (i == 0)
                device = own;
            EXPECT_EQ(own, device);
        }
        EXPECT_EQ(uniqueIds.size(), 3);
        const QStringList deviceKeyList = device.keys();
        const QSet<QString> deviceKeys(deviceKeyList.cbegin(), deviceKeyList.cend());
        EXPECT_EQ(deviceKeys,
            (QSet<QString> { u"identifiers"_qs, u"name"_qs, u"model"_qs, u"sw_version"_qs }));
        EXPECT_TRUE(device[u"identifiers"_qs].isArray());
        EXPECT_FALSE(device[u"identifiers"_qs].toArray().isEmpty());
        EXPECT_EQ(device[u"name"_qs].toString(), u"Průtokoměr " + prefix);
        EXPECT_EQ(device[u"model"_qs].toString(), u"hydravelon"_qs);
        EXPECT_EQ(device[u"sw_version"_qs].toString(), QString::fromUtf16(HYDRAVELON_VERSION_TEXT));
    }
}

TEST(MqttDiscovery, DistinctPrefixesNeverShareTheirConfigsTopicsNorIds)
{
    // Made the same by the characters a node id cannot hold, or by a cut of a long prefix.
    const QString longOne = QString(70000, u'a');
    const QString prefixes[] { u"hala/m.1"_qs, u"hala/m_1"_qs, u"hala_m_1"_qs, u"hala/m/1"_qs,
        u"hala.m.1"_qs, u"hala/m-1"_qs, longOne, longOne + u'b', longOne + u'c' };
    QSet<QByteArray> topics;
    QSet<QString> uniqueIds;
    QSet<QString> devices;
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.left(40).toStdString());
        const QList<MqttMessage> configs = DiscoveryMessages(prefix, FlowUnit::PerMinute);
        // None is dropped for its length.
        ASSERT_EQ(configs.size(), 3);
        for (const MqttMessage& config : configs) {
            topics.insert(config.topic);
            const QByteArray nodeId = config.topic.split('/').value(2);
            EXPECT_LE(nodeId.size(), kLongestNodeId);
            const QJsonObject json = ParsedObject(config.payload);
            uniqueIds.insert(json[u"unique_id"_qs].toString());
            EXPECT_EQ(json[u"state_topic"_qs].toString(), prefix + u"/reading");
            const QJsonObject device = json[u"device"_qs].toObject();
            devices.insert(device[u"identifiers"_qs].toArray().at(0).toString());
            EXPECT_LE(device[u"name"_qs].toString().size(), 11 + kLongestShownPrefix);
        }
    }
    constexpr qsizetype count = std::size(prefixes);
    EXPECT_EQ(topics.size(), 3 * count);
    EXPECT_EQ(uniqueIds.size(), 3 * count);
    EXPECT_EQ(devices.size(), count);
}

// ---- The client id and the default prefix ----

TEST(MqttNames, TheClientIdIsStableShortAndThePrefixs)
{
    const QByteArray id = ClientIdOf(u"hydravelon/dilna/com1"_qs);
    EXPECT_EQ(id, ClientIdOf(u"hydravelon/dilna/com1"_qs));
    EXPECT_EQ(id.size(), 23);
    EXPECT_TRUE(id.startsWith("hydravelon-"));
    for (const char c : id)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-') << id.data();
    QSet<QByteArray> ids;
    for (const char16_t* prefix : { u"hydravelon/dilna/com1", u"hydravelon/dilna/com2",
             u"hydravelon/Dilna/com1", u"a/b", u"a_b", u"" })
        ids.insert(ClientIdOf(QString::fromUtf16(prefix)));
    EXPECT_EQ(ids.size(), 6);
}

TEST(MqttNames, TheDefaultPrefixNamesTheHostAndThePortOrTheDevice)
{
    const std::tuple<QString, int, const char16_t*> cases[] {
        { u"dilna"_qs, 1, u"hydravelon/dilna/com1" },
        { u"zkušebna-2.local"_qs, 7, u"hydravelon/zkušebna-2.local/com7" },
        { QString(), 3, u"hydravelon/localhost/com3" },
        { QString(u"a/b+c#d e\tf"_qs + QChar(u'\0') + u"g\n"_qs), 2,
            u"hydravelon/a_b_c_d_e_f_g_/com2" },
    };
    for (const auto& [host, port, prefix] : cases) {
        SCOPED_TRACE(host.toStdString());
        const QString made = DefaultTopicPrefix(host, port);
        EXPECT_EQ(made, QString::fromUtf16(prefix));
        EXPECT_TRUE(TopicPrefixProblem(made).isEmpty());
    }

    // A device given by its path names the prefix: two programs on one host, each reading a
    // device of its own, never share a prefix and so a client id.
    const std::pair<const char16_t*, const char16_t*> devices[] {
        { u"/dev/ttyUSB0", u"hydravelon/dilna/ttyUSB0" },
        { u"/dev/ttyUSB1", u"hydravelon/dilna/ttyUSB1" },
        { u"/dev/pts/3", u"hydravelon/dilna/pts_3" },
        { u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
            u"hydravelon/dilna/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" },
        { u"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
            u"hydravelon/dilna/pci-0000:00:14.0-usb-0:2:1.0-port0" },
        { u"/dev//ttyS0", u"hydravelon/dilna/ttyS0" },
        { u"/home/m/meters/prutokomer", u"hydravelon/dilna/prutokomer-" },
        { u"/home/m/other/prutokomer", u"hydravelon/dilna/prutokomer-" },
        { u"/home/m/meter #1", u"hydravelon/dilna/meter__1-" },
    };
    QSet<QString> made;
    for (const auto& [device, prefix] : devices) {
        SCOPED_TRACE(QString::fromUtf16(device).toStdString());
        const QString one = DefaultTopicPrefix(u"dilna"_qs, 1, QString::fromUtf16(device));
        EXPECT_TRUE(one.startsWith(QString::fromUtf16(prefix))) << one.toStdString();
        EXPECT_EQ(one, DefaultTopicPrefix(u"dilna"_qs, 5, QString::fromUtf16(device)));
        EXPECT_TRUE(TopicPrefixProblem(one).isEmpty()) << TopicPrefixProblem(one).toStdString();
        made.insert(one);
    }
    EXPECT_EQ(made.size(), qsizetype(std::size(devices)));
}

// ---- What the record window says about the link ----

TEST(MqttLink, TheLineSaysWhereReadingsGoInCzech)
{
    const QString at = u"broker.local:1883"_qs;
    const std::pair<MqttLinkState, const char16_t*> cases[] {
        { { true, {}, 0, 0, {} }, u"MQTT: připojeno k broker.local:1883" },
        { { false, {}, 0, 0, {} }, u"MQTT: připojuje se k broker.local:1883" },
        { { false, u"Broker odmítl přihlášení."_qs, 0, 0, {} },
            u"MQTT: nepřipojeno – Broker odmítl přihlášení" },
        { { false, u"spojení odmítnuto"_qs, 1, 0, {} },
            u"MQTT: nepřipojeno – spojení odmítnuto; čeká 1 odečet" },
        { { false, u"x"_qs, 2, 0, {} }, u"MQTT: nepřipojeno – x; čekají 2 odečty" },
        { { false, u"x"_qs, 4, 0, {} }, u"MQTT: nepřipojeno – x; čekají 4 odečty" },
        { { false, u"x"_qs, 5, 0, {} }, u"MQTT: nepřipojeno – x; čeká 5 odečtů" },
        { { false, u"x"_qs, 22, 0, {} }, u"MQTT: nepřipojeno – x; čeká 22 odečtů" },
        { { true, {}, 100000, 0, {} }, u"MQTT: připojeno k broker.local:1883; čeká 100000 odečtů" },
        { { false, u"x"_qs, 100000, 1, {} },
            u"MQTT: nepřipojeno – x; čeká 100000 odečtů; zahozen 1 nejstarší" },
        { { false, u"x"_qs, 100000, 3, {} },
            u"MQTT: nepřipojeno – x; čeká 100000 odečtů; zahozeny 3 nejstarší" },
        { { true, {}, 0, 1234567, {} },
            u"MQTT: připojeno k broker.local:1883; zahozeno 1234567 "
            u"nejstarších" },
        // The disk named as the trouble, not the broker.
        { { true, {}, 3, 0, {}, true },
            u"MQTT: připojeno k broker.local:1883; čekají 3 odečty; na disk fronty nelze "
            u"zapisovat (plný nebo jen pro čtení), odečty čekají jen v paměti" },
    };
    for (const auto& [state, text] : cases) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(MqttLinkText(state, at), QString::fromUtf16(text));
    }
    EXPECT_EQ(
        MqttLinkText({ true, {}, 0, 0, {} }, MqttEndpoint { u"::1"_qs, 1883, false }.HostPort()),
        u"MQTT: připojeno k [::1]:1883"_qs);
    // Of several brokers, the one in use.
    EXPECT_EQ(MqttLinkText({ true, {}, 0, 0, u"b2:1884"_qs }, at), u"MQTT: připojeno k b2:1884"_qs);
}

// ---- The password file ----

class PasswordFile : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& bytes, QFile::Permissions permissions)
    {
        const QString path = folder.filePath(name);
        QFile::remove(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    static constexpr QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner;
    QTemporaryDir folder;
};

TEST_F(PasswordFile, TheFirstLineOfAFileOnlyItsOwnerCanReadIsThePassword)
{
    const std::tuple<QByteArray, QFile::Permissions, QByteArray> cases[] {
        { "hunter2\n", kOwner, "hunter2" },
        { "hunter2", kOwner, "hunter2" },
        { "hunter2\r\nsecond line\n", QFile::ReadOwner, "hunter2" },
        { " spaces kept \t\n", kOwner, " spaces kept \t" },
        { "heslo s háčky\n", kOwner | QFile::ExeOwner, "heslo s háčky" },
        { QByteArray(65535, 'x') + "\r\n", kOwner, QByteArray(65535, 'x') },
    };
    for (const auto& [bytes, permissions, password] : cases) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        const auto read = ReadPasswordFile(Write(u"password"_qs, bytes, permissions));
        ASSERT_TRUE(std::holds_alternative<QByteArray>(read))
            << std::get<PasswordFileError>(read).message.toStdString();
        EXPECT_EQ(std::get<QByteArray>(read), password);
    }

    // A link to such a file is fine: what counts is the file read.
    const QString target = Write(u"target"_qs, "hunter2\n", kOwner);
    const QString link = folder.filePath(u"link"_qs);
    ASSERT_TRUE(QFile::link(target, link));
    const auto read = ReadPasswordFile(link);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
    EXPECT_EQ(std::get<QByteArray>(read), "hunter2");
}

TEST_F(PasswordFile, AFileOthersMayReadOrNoPasswordIsWrongUsageThatNeverShowsThePassword)
{
    const QByteArray secret = "hunter2-secret";
    const std::tuple<QByteArray, QFile::Permissions, const char16_t*> cases[] {
        { secret + '\n', kOwner | QFile::ReadGroup, u"práva 0640" },
        { secret + '\n', kOwner | QFile::ReadOther, u"práva 0604" },
        { secret + '\n', kOwner | QFile::ReadGroup | QFile::WriteGroup, u"práva 0660" },
        { secret + '\n', kOwner | QFile::WriteOther, u"práva 0602" },
        { secret + '\n', kOwner | QFile::ExeGroup, u"práva 0610" },
        { secret + '\n', kOwner | QFile::ReadGroup | QFile::ReadOther, u"chmod 600" },
        { QByteArray(), kOwner, u"první řádek je prázdný" },
        { "\n" + secret, kOwner, u"první řádek je prázdný" },
        { "\r\n", kOwner, u"první řádek je prázdný" },
        { QByteArray(65536, 'x') + "\n" + secret, kOwner, u"delší než 65535 bajtů" },
        { "hunter2" + QByteArray(1, '\0') + "-secret", kOwner, u"nulový bajt" },
    };
    for (const auto& [bytes, permissions, says] : cases) {
        SCOPED_TRACE(QString::fromUtf16(says).toStdString());
        const QString path = Write(u"password"_qs, bytes, permissions);
        const auto read = ReadPasswordFile(path);
        ASSERT_TRUE(std::holds_alternative<PasswordFileError>(read));
        const PasswordFileError& error = std::get<PasswordFileError>(read);
        EXPECT_EQ(error.ExitCode(), 2);
        EXPECT_TRUE(error.message.startsWith(u"Soubor s heslem " + path + u' '))
            << error.message.toStdString();
        EXPECT_TRUE(error.message.contains(QString::fromUtf16(says)))
            << error.message.toStdString();
        EXPECT_FALSE(error.message.contains(u"hunter2")) << error.message.toStdString();
    }
}

TEST_F(PasswordFile, NoRegularFileIsRefusedAndAMissingOneCannotBeRead)
{
    // A FIFO is refused at once rather than waited on.
    const QString fifo = folder.filePath(u"fifo"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = folder.filePath(u"directory"_qs);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"directory"_qs));
    ASSERT_TRUE(
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const QString& path : { fifo, directory, u"/dev/null"_qs }) {
        SCOPED_TRACE(path.toStdString());
        const auto read = ReadPasswordFile(path);
        ASSERT_TRUE(std::holds_alternative<PasswordFileError>(read));
        EXPECT_EQ(std::get<PasswordFileError>(read).ExitCode(), 2);
        EXPECT_TRUE(std::get<PasswordFileError>(read).message.contains(u"není obyčejný soubor"));
    }

    const QString missing = folder.filePath(u"missing"_qs);
    const auto read = ReadPasswordFile(missing);
    ASSERT_TRUE(std::holds_alternative<PasswordFileError>(read));
    EXPECT_EQ(std::get<PasswordFileError>(read).ExitCode(), 1);
    EXPECT_EQ(std::get<PasswordFileError>(read).message,
        u"Soubor s heslem " + missing + u" nelze přečíst: neexistuje.");
}

// ---- The options turned into the publisher's settings ----

class MqttOptions : public PasswordFile
{
protected:
    // The options as a session reads them, then the publisher's settings of them.
    static std::variant<std::optional<MqttSettings>, OptionsError> SettingsOf(
        const QStringList& arguments)
    {
        auto options = ParseSessionOptions(QStringList { u"hydravelon"_qs } + arguments);
        if (auto* error = std::get_if<OptionsError>(&options))
            return *error;
        return MqttSettingsOf(std::get<SessionOptions>(options), u"dilna"_qs);
    }

    static MqttSettings Accepted(const QStringList& arguments)
    {
        auto outcome = SettingsOf(arguments);
        if (auto* error = std::get_if<OptionsError>(&outcome)) {
            ADD_FAILURE() << "refused: " << error->message.toStdString();
            return {};
        }
        const auto& settings = std::get<std::optional<MqttSettings>>(outcome);
        if (!settings) {
            ADD_FAILURE() << "no settings";
            return {};
        }
        return *settings;
    }
};

TEST_F(MqttOptions, WithoutABrokerNothingIsPublished)
{
    const auto outcome = SettingsOf({ u"--port"_qs, u"2"_qs });
    ASSERT_TRUE(std::holds_alternative<std::optional<MqttSettings>>(outcome));
    EXPECT_FALSE(std::get<std::optional<MqttSettings>>(outcome).has_value());
}

TEST_F(MqttOptions, TheSettingsAreTheOptionsWithTheirDefaults)
{
    const MqttSettings plain = Accepted({ u"--port"_qs, u"3"_qs, u"--mqtt"_qs, u"mqtt://b"_qs });
    EXPECT_EQ(plain.endpoint, (MqttEndpoint { u"b"_qs, 1883, false }));
    EXPECT_EQ(plain.topicPrefix, u"hydravelon/dilna/com3"_qs);
    EXPECT_TRUE(plain.user.isEmpty());
    EXPECT_TRUE(plain.password.isEmpty());
    EXPECT_TRUE(plain.caFile.isEmpty());
    EXPECT_TRUE(plain.discovery);

    const QString password = Write(u"password"_qs, "hunter2\n", kOwner);
    const QString ca = Write(u"ca.pem"_qs, "-----BEGIN CERTIFICATE-----\n", kOwner);
    const MqttSettings full = Accepted({ u"--mqtt=mqtts://broker.example.org:8884"_qs,
        u"--mqtt-topic"_qs, u"dilna/prutokomer"_qs, u"--mqtt-user"_qs, u"meter"_qs,
        u"--mqtt-password-file"_qs, password, u"--mqtt-ca"_qs, ca, u"--no-mqtt-discovery"_qs });
    EXPECT_EQ(full.endpoint, (MqttEndpoint { u"broker.example.org"_qs, 8884, true }));
    EXPECT_EQ(full.topicPrefix, u"dilna/prutokomer"_qs);
    EXPECT_EQ(full.user, u"meter"_qs);
    EXPECT_EQ(full.password, "hunter2");
    EXPECT_EQ(full.caFile, ca);
    EXPECT_FALSE(full.discovery);

    // The same from a config file, the switch as ano or ne.
    const QString config = Write(u"meter.conf"_qs,
        "mqtt = mqtts://broker.example.org\nmqtt-topic = dilna/prutokomer\nmqtt-user = meter\n"
        "mqtt-password-file = "
            + password.toUtf8() + "\nmqtt-ca = " + ca.toUtf8() + "\nno-mqtt-discovery = ano\n",
        kOwner);
    const MqttSettings fromFile = Accepted({ u"--config"_qs, config });
    EXPECT_EQ(fromFile.endpoint, (MqttEndpoint { u"broker.example.org"_qs, 8883, true }));
    EXPECT_EQ(fromFile.topicPrefix, full.topicPrefix);
    EXPECT_EQ(fromFile.password, "hunter2");
    EXPECT_FALSE(fromFile.discovery);
    const QString on = Write(u"on.conf"_qs, "mqtt = mqtt://b\nno-mqtt-discovery = ne\n", kOwner);
    EXPECT_TRUE(Accepted({ u"--config"_qs, on }).discovery);
}

TEST_F(MqttOptions, WhatDoesNotFitTogetherOrCannotBeReadIsRefused)
{
    const QByteArray secret = "hunter2-secret\n";
    const QString shared = Write(u"shared"_qs, secret, kOwner | QFile::ReadGroup);
    const QString password = Write(u"password"_qs, secret, kOwner);
    const QString ca = Write(u"ca.pem"_qs, "-----BEGIN CERTIFICATE-----\n", kOwner);
    const QString empty = Write(u"empty.pem"_qs, "", kOwner);
    const QString blank = Write(u"blank.pem"_qs, " \n\r\n", kOwner);
    const QString notPem = Write(u"ca.der"_qs, QByteArray("\x30\x82\x03\x0b\x30", 5), kOwner);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"certs"_qs));
    const QString missing = folder.filePath(u"missing"_qs);
    const QString mqtt = u"--mqtt=mqtt://b"_qs;
    const QString mqtts = u"--mqtt=mqtts://b"_qs;
    const QString user = u"--mqtt-user=meter"_qs;
    const std::tuple<QStringList, int, const char16_t*> cases[] {
        { { u"--mqtt-topic"_qs, u"a/b"_qs }, 2, u"„--mqtt-topic“ patří k publikování MQTT" },
        { { u"--mqtt-user"_qs, u"meter"_qs }, 2, u"--mqtt URL" },
        { { u"--mqtt-password-file"_qs, password }, 2, u"--mqtt URL" },
        { { u"--mqtt-ca"_qs, ca }, 2, u"--mqtt URL" },
        { { u"--no-mqtt-discovery"_qs }, 2, u"„--no-mqtt-discovery“" },
        { { mqtt, u"--mqtt-password-file"_qs, password }, 2, u"zadejte i --mqtt-user" },
        { { mqtt, u"--mqtt-ca"_qs, ca }, 2, u"mqtts://" },
        { { mqtts, u"--mqtt-ca"_qs, missing }, 1, u"neexistuje" },
        { { mqtts, u"--mqtt-ca"_qs, folder.filePath(u"certs"_qs) }, 1, u"je to složka" },
        { { mqtts, u"--mqtt-ca"_qs, u"/dev/null"_qs }, 2, u"není obyčejný soubor" },
        { { mqtts, u"--mqtt-ca"_qs, empty }, 2, u"je prázdný" },
        { { mqtts, u"--mqtt-ca"_qs, blank }, 2, u"je prázdný" },
        { { mqtts, u"--mqtt-ca"_qs, notPem }, 2, u"neobsahuje žádný certifikát" },
        { { mqtt, user, u"--mqtt-password-file"_qs, shared }, 2, u"práva 0640" },
        { { mqtt, user, u"--mqtt-password-file"_qs, missing }, 1, u"neexistuje" },
        { { mqtt, u"--mqtt-topic"_qs, u"a/#"_qs }, 2, u"--mqtt-topic: " },
        { { mqtt, u"--mqtt-topic="_qs }, 2, u"prázdný" },
        { { mqtt, u"--mqtt-user="_qs }, 2, u"prázdné" },
        { { mqtt, user, u"--mqtt-password-file="_qs }, 2, u"nesmí být prázdná" },
        { { mqtts, u"--mqtt-ca="_qs }, 2, u"nesmí být prázdná" },
        { { u"--mqtt"_qs, u"mqtt://b"_qs, u"--mqtt"_qs, u"mqtt://c"_qs }, 2, u"dvakrát" },
    };
    for (const auto& [arguments, exitCode, says] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto outcome = SettingsOf(arguments);
        const auto* error = std::get_if<OptionsError>(&outcome);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ExitCode(), exitCode);
        EXPECT_TRUE(error->message.contains(QString::fromUtf16(says)))
            << error->message.toStdString();
        EXPECT_FALSE(error->message.contains(u"hunter2")) << error->message.toStdString();
    }
}

TEST_F(MqttOptions, SeveralBrokersAreTriedInTheOrderGiven)
{
    const MqttSettings two = Accepted({ u"--mqtt=mqtt://a, mqtts://b:8884"_qs });
    EXPECT_EQ(
        two.brokers, (QList<MqttEndpoint> { { u"a"_qs, 1883, false }, { u"b"_qs, 8884, true } }));
    EXPECT_EQ(two.endpoint, two.brokers.front());
    EXPECT_EQ(Accepted({ u"--mqtt=mqtt://a"_qs }).brokers.size(), 1);
    for (const char16_t* wrong : { u"mqtt://a,http://b", u"mqtt://a,", u"mqtt://a,,mqtt://b" }) {
        SCOPED_TRACE(QString::fromUtf16(wrong).toStdString());
        const auto outcome = SettingsOf({ u"--mqtt"_qs, QString::fromUtf16(wrong) });
        ASSERT_TRUE(std::holds_alternative<OptionsError>(outcome));
        EXPECT_EQ(std::get<OptionsError>(outcome).ExitCode(), 2);
    }
}

TEST_F(MqttOptions, TheSpoolIsInTheStateFolderUnlessGivenAndItsCapTakesSuffixes)
{
    const QByteArray id = ClientIdOf(u"hydravelon/dilna/com1"_qs);
    const QString mqtt = u"--mqtt=mqtt://b"_qs;
    // The environment as systemd, a desktop session or a bare login leaves it.
    const struct {
        const char* stateDirectory;
        const char* xdgStateHome;
        QString expected;
    } places[] = {
        { "/var/lib/hydravelon/bench1:/var/lib/other", "/home/u/.st",
            u"/var/lib/hydravelon/bench1/mqtt/"_qs + QString::fromLatin1(id) },
        { nullptr, "/home/u/.st", u"/home/u/.st/hydravelon/mqtt/"_qs + QString::fromLatin1(id) },
        { nullptr, "relative/st",
            QDir::homePath() + u"/.local/state/hydravelon/mqtt/" + QString::fromLatin1(id) },
        { nullptr, nullptr,
            QDir::homePath() + u"/.local/state/hydravelon/mqtt/" + QString::fromLatin1(id) },
    };
    const QByteArray savedState = qgetenv("STATE_DIRECTORY");
    const QByteArray savedXdg = qgetenv("XDG_STATE_HOME");
    for (const auto& place : places) {
        SCOPED_TRACE(place.expected.toStdString());
        for (const auto& [name, value] : { std::pair { "STATE_DIRECTORY", place.stateDirectory },
                 std::pair { "XDG_STATE_HOME", place.xdgStateHome } })
            value ? qputenv(name, value) : qunsetenv(name);
        const MqttSettings settings = Accepted({ mqtt });
        EXPECT_EQ(settings.spoolDirectory, place.expected);
        EXPECT_EQ(settings.spoolCap, 256LL << 20);
    }
    savedState.isNull() ? qunsetenv("STATE_DIRECTORY") : qputenv("STATE_DIRECTORY", savedState);
    savedXdg.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", savedXdg);

    EXPECT_TRUE(Accepted({ mqtt, u"--mqtt-spool=none"_qs }).spoolDirectory.isEmpty());
    EXPECT_EQ(
        Accepted({ mqtt, u"--mqtt-spool"_qs, u"/srv/spool"_qs }).spoolDirectory, u"/srv/spool"_qs);
    EXPECT_EQ(Accepted({ mqtt, u"--mqtt-spool-max=64M"_qs }).spoolCap, 64LL << 20);
    EXPECT_EQ(Accepted({ mqtt, u"--mqtt-spool-max=2G"_qs }).spoolCap, 2LL << 30);
    EXPECT_EQ(Accepted({ mqtt, u"--mqtt-spool-max=1048576"_qs }).spoolCap, 1LL << 20);
    for (const char16_t* wrong : { u"512K", u"0", u"1T", u"64 M", u"-5M", u"2000G", u"" }) {
        SCOPED_TRACE(QString::fromUtf16(wrong).toStdString());
        const auto outcome = SettingsOf({ mqtt, u"--mqtt-spool-max=" + QString::fromUtf16(wrong) });
        const auto* error = std::get_if<OptionsError>(&outcome);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ExitCode(), 2);
    }
    const auto withoutBroker = SettingsOf({ u"--mqtt-spool=none"_qs });
    ASSERT_TRUE(std::holds_alternative<OptionsError>(withoutBroker));
    EXPECT_TRUE(std::get<OptionsError>(withoutBroker).message.contains(u"--mqtt URL"));
}

TEST_F(MqttOptions, DistinctDevicesGetDistinctPrefixesAndClientIds)
{
    const QString mqtt = u"--mqtt=mqtt://b"_qs;
    const MqttSettings one = Accepted({ mqtt, u"--device"_qs, u"/dev/ttyUSB0"_qs });
    const MqttSettings other = Accepted({ mqtt, u"--device"_qs, u"/dev/ttyUSB1"_qs });
    EXPECT_EQ(one.topicPrefix, u"hydravelon/dilna/ttyUSB0"_qs);
    EXPECT_EQ(other.topicPrefix, u"hydravelon/dilna/ttyUSB1"_qs);
    EXPECT_NE(ClientIdOf(one.topicPrefix), ClientIdOf(other.topicPrefix));
    // A prefix given is kept whatever the device.
    EXPECT_EQ(
        Accepted({ mqtt, u"--device=/dev/ttyUSB0"_qs, u"--mqtt-topic=hala/m1"_qs }).topicPrefix,
        u"hala/m1"_qs);

    // A host name too long for a topic makes no default prefix.
    auto options = ParseSessionOptions({ u"hydravelon"_qs, mqtt });
    ASSERT_TRUE(std::holds_alternative<SessionOptions>(options));
    const auto outcome = MqttSettingsOf(std::get<SessionOptions>(options), QString(70000, u'h'));
    const auto* error = std::get_if<OptionsError>(&outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ExitCode(), 2);
    EXPECT_TRUE(error->message.contains(u"--mqtt-topic")) << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(u"65527")) << error->message.toStdString();
    EXPECT_LT(error->message.size(), 400);
}

TEST_F(MqttOptions, APasswordIsNeverTakenAsAnOptionNorRepeated)
{
    const QString config = Write(u"meter.conf"_qs, "mqtt-password = hunter2\n", kOwner);
    const QStringList cases[] {
        { u"--mqtt-password"_qs, u"hunter2"_qs },
        { u"--mqtt-password=hunter2"_qs },
        { u"--password=hunter2"_qs },
        { u"--config"_qs, config },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto outcome = SettingsOf(arguments);
        const auto* error = std::get_if<OptionsError>(&outcome);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ExitCode(), 2);
        EXPECT_TRUE(error->message.contains(u"--mqtt-password-file SOUBOR"))
            << error->message.toStdString();
        EXPECT_FALSE(error->message.contains(u"hunter2")) << error->message.toStdString();
    }
}

} // namespace
} // namespace hydravelon
