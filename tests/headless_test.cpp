// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The measurement without a window as a user or a service runs it: the real program, with no
// display in its environment, on pseudo-terminals standing in for the meter.

#include "message_spool.h"
#include "mosquitto_broker.h"
#include "mqtt_messages.h"
#include "pseudo_terminal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hydravelon
{
namespace
{

using testing::PseudoTerminal;

// The topic of a discovery config of the prefix the MQTT tests publish under.
QByteArray Discovery(const char* component, const char* object)
{
    return QByteArray("homeassistant/") + component + '/' + NodeIdOf(u"zkusebna/m1"_qs).toLatin1()
        + '/' + object + "/config";
}

// Generous: the machine may be busy with several builds at once.
constexpr int kPatienceMs = 30000;

// The headless program in a fresh folder that is its working folder and its config home, with
// no display and a fixed locale (CSV with commas and decimal points).
class HeadlessProgram : public ::testing::Test
{
protected:
    void Start(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.path());
        // The MQTT spool's default place: each test its own.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_folder.filePath(u"state"_qs));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_folder.path());
        m_process.start(QStringLiteral(HYDRAVELON_PROGRAM),
            QStringList { QStringLiteral("--headless") } + arguments);
        ASSERT_TRUE(m_process.waitForStarted(kPatienceMs));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kPatienceMs);
        }
    }

    // Takes what the program wrote until `done` holds or the patience runs out.
    bool WaitUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (true) {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            m_err += QString::fromUtf8(m_process.readAllStandardError());
            if (done())
                return true;
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return done();
            m_process.waitForReadyRead(50);
        }
    }
    bool WaitForError(const QString& text, qsizetype after = 0)
    {
        return WaitUntil([&] { return m_err.indexOf(text, after) >= 0; });
    }
    bool WaitForOutput(const QString& text)
    {
        return WaitUntil([&] { return m_out.contains(text); });
    }
    // The program's exit code after `signal`; -1 when it did not exit by itself.
    int EndWith(int signal)
    {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(kPatienceMs)
            || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitCode();
    }
    QString Path(const QString& name) const { return m_folder.filePath(name); }
    QByteArray Contents(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Points the link `name` in the folder at `target`, replacing what it pointed at.
    void Link(const QString& name, const QString& target)
    {
        QFile::remove(Path(name));
        ASSERT_TRUE(QFile::link(target, Path(name)));
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_out;
    QString m_err;
};

TEST_F(HeadlessProgram, WritesReadingsAsCsvAndEndsInOrderOnEachSignal)
{
    const struct {
        const char* name;
        int signal;
    } endings[] = { { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT }, { "SIGHUP", SIGHUP } };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        m_out.clear();
        m_err.clear();
        PseudoTerminal meter;
        Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--constant"),
            QStringLiteral("7.5"), QStringLiteral("--csv"), QStringLiteral("-") });
        ASSERT_TRUE(WaitForError(u"COM ZAPNUT: " + meter.SlavePath() + u'\n'))
            << m_err.toStdString();
        EXPECT_TRUE(QFile::exists(testing::LockFileOf(meter.SlavePath())));

        // Without a display and without any of the window's libraries.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_process.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* library : { "libQt6Gui", "libQt6Widgets", "libX11", "libxcb" })
            EXPECT_FALSE(mapped.contains(library)) << library;

        meter.Write("57\r\n");
        ASSERT_TRUE(WaitForOutput(QStringLiteral(",57,7.6,7.5,0\r\n"))) << m_out.toStdString();
        meter.Write("58.5\r\n");
        ASSERT_TRUE(WaitForOutput(QStringLiteral(",58.5,7.8,7.5,"))) << m_out.toStdString();

        EXPECT_EQ(EndWith(ending.signal), 0) << m_err.toStdString();
        EXPECT_TRUE(m_out.startsWith(u"time,frequency_Hz,flow,constant,volume_L\r\n"))
            << m_out.toStdString();
        EXPECT_EQ(m_out.count(u"time,"), 1);
        EXPECT_TRUE(m_out.endsWith(u"\r\n")) << m_out.toStdString();
        EXPECT_TRUE(m_err.endsWith(u"COM VYPNUT\n")) << m_err.toStdString();
        EXPECT_FALSE(QFile::exists(testing::LockFileOf(meter.SlavePath())));
        EXPECT_FALSE(meter.SlaveOpen());
    }
}

// Six characters handed over at once at 1200 Bd, where the line takes 42 ms to carry them, may be
// one reading or two: they make none, and the service says so.
TEST_F(HeadlessProgram, TellsOfPiecesOfTheLineItCouldNotTakeAsAReading)
{
    PseudoTerminal meter;
    Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--constant"),
        QStringLiteral("7.5"), QStringLiteral("--csv"), QStringLiteral("-") });
    ASSERT_TRUE(WaitForError(u"COM ZAPNUT: " + meter.SlavePath() + u'\n')) << m_err.toStdString();
    meter.Write("192193");
    ASSERT_TRUE(WaitForError(QStringLiteral("Linka: zahozené kusy bez odečtu: 1. Přišly se "
                                            "zpožděním a nelze poznat, zda šlo o jeden odečet, "
                                            "nebo o víc.\n")))
        << m_err.toStdString();
    meter.Write("57");
    ASSERT_TRUE(WaitForOutput(QStringLiteral(",57,7.6,7.5,"))) << m_out.toStdString();
    EXPECT_FALSE(m_out.contains(u"192193"));
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    EXPECT_EQ(m_err.count(u"zahozené kusy"), 1) << m_err.toStdString();
}

// The service keeps the figures of its readings, not the readings: a flood leaves its memory
// where it was once the first readings were in (at 24 bytes a reading, the 350 000 here would
// add 8 MB).
TEST_F(HeadlessProgram, AFloodOfReadingsLeavesItsMemoryFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps what is freed resident in its quarantine";
#endif
    PseudoTerminal meter;
    Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--constant"),
        QStringLiteral("7.5"), QStringLiteral("--csv"), QStringLiteral("-") });
    ASSERT_TRUE(WaitForError(u"COM ZAPNUT: " + meter.SlavePath() + u'\n')) << m_err.toStdString();
    const auto residentKiB = [this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1LL;
        const QRegularExpression resident(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
        return resident.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
    };
    // Lines on standard output so far, the header's among them; the lines themselves are let go.
    long long lines = 0;
    // Writes `chunks` times 1024 readings and takes the output as it comes, until each reading
    // has its line.
    const std::string chunk = [] {
        std::string text;
        for (int i = 0; i < 256; ++i)
            text += "57\r\n58.5\r\n56\r\n61.25\r\n";
        return text;
    }();
    const auto flood = [&](long long chunks) {
        const long long until = lines + chunks * 1024;
        std::size_t written = 0;
        QDeadlineTimer deadline(4 * kPatienceMs);
        while (lines < until && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (chunks > 0) {
                written += meter.WriteSome(std::string_view(chunk).substr(written));
                if (written == chunk.size()) {
                    written = 0;
                    --chunks;
                }
            }
            const QByteArray out = m_process.readAllStandardOutput();
            lines += out.count('\n');
            if (out.isEmpty())
                m_process.waitForReadyRead(5);
        }
        return lines >= until;
    };
    ASSERT_TRUE(flood(50)) << lines;
    const long long before = residentKiB();
    ASSERT_TRUE(flood(350)) << lines;
    const long long after = residentKiB();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 3 * 1024) << before << " kB before, " << after << " kB after";
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
}

TEST_F(HeadlessProgram, AppendsToACsvFileWithOneHeader)
{
    PseudoTerminal meter;
    for (const char* reading : { "57\r\n", "61\r\n" }) {
        SCOPED_TRACE(reading);
        Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--csv"),
            QStringLiteral("zaznam.csv") });
        ASSERT_TRUE(WaitForError(QStringLiteral("COM ZAPNUT"))) << m_err.toStdString();
        meter.Write(reading);
        const QByteArray field = ',' + QByteArray(reading).trimmed() + ',';
        ASSERT_TRUE(
            WaitUntil([&] { return Contents(QStringLiteral("zaznam.csv")).contains(field); }));
        EXPECT_EQ(EndWith(SIGTERM), 0);
        m_err.clear();
    }
    const QList<QByteArray> lines = Contents(QStringLiteral("zaznam.csv")).split('\n');
    ASSERT_EQ(lines.size(), 4); // the header, two readings, and nothing after the last CR LF
    EXPECT_EQ(lines[0], "time,frequency_Hz,flow,constant,volume_L\r");
    EXPECT_TRUE(lines[1].contains(",57,,0,0\r"));
    EXPECT_TRUE(lines[2].contains(",61,,0,0\r"));
}

// A service started before its meter's adapter is plugged in waits for it.
TEST_F(HeadlessProgram, WaitsForADeviceThatAppearsLater)
{
    const struct {
        const char* name;
        bool port; // COM3 by its link, or a device given by its path
    } cases[] = { { "--port 3 with its link", true }, { "--device", false } };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.name);
        m_err.clear();
        const QString missing = Path(QStringLiteral("not-yet"));
        const QString device = Path(QStringLiteral("meter"));
        QDir().mkpath(Path(QStringLiteral("hydravelon/ports")));
        const QString link = QStringLiteral("hydravelon/ports/com3");
        if (tried.port)
            Link(link, missing);
        Start(tried.port ? QStringList { QStringLiteral("--port"), QStringLiteral("3") }
                         : QStringList { QStringLiteral("--device"), device });
        ASSERT_TRUE(WaitForError(QStringLiteral("COM CHYBA"))) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains(u"každou sekundu")) << m_err.toStdString();

        // Some retries later, the device is there; the program waited for it.
        EXPECT_FALSE(m_process.waitForFinished(2500));
        PseudoTerminal meter;
        Link(tried.port ? link : QStringLiteral("meter"), meter.SlavePath());
        ASSERT_TRUE(WaitForError(QStringLiteral("COM ZAPNUT"))) << m_err.toStdString();
        EXPECT_TRUE(meter.SlaveOpen());
        // Each failed retry told nothing new.
        EXPECT_EQ(m_err.count(u"COM CHYBA"), 1) << m_err.toStdString();
        EXPECT_EQ(EndWith(SIGTERM), 0);
        QFile::remove(Path(link));
        QFile::remove(device);
    }
}

TEST_F(HeadlessProgram, ReopensADevicePulledAwayAndBroughtBack)
{
    const QString device = Path(QStringLiteral("meter"));
    auto meter = std::make_unique<PseudoTerminal>();
    Link(QStringLiteral("meter"), meter->SlavePath());
    Start({ QStringLiteral("--device"), device, QStringLiteral("--csv"), QStringLiteral("-") });
    ASSERT_TRUE(WaitForError(QStringLiteral("COM ZAPNUT"))) << m_err.toStdString();
    meter->Write("57\r\n");
    ASSERT_TRUE(WaitForOutput(QStringLiteral(",57,,0,0\r\n"))) << m_out.toStdString();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qsizetype told = m_err.size();
        meter.reset(); // the adapter pulled out
        ASSERT_TRUE(WaitForError(QStringLiteral("COM CHYBA"), told)) << m_err.toStdString();
        EXPECT_TRUE(m_err.indexOf(u"bylo odpojeno", told) >= 0) << m_err.toStdString();
        meter = std::make_unique<PseudoTerminal>();
        Link(QStringLiteral("meter"), meter->SlavePath());
        ASSERT_TRUE(WaitForError(QStringLiteral("COM ZAPNUT"), told)) << m_err.toStdString();
        meter->Write("61\r\n");
        ASSERT_TRUE(WaitUntil([&] { return m_out.count(u",61,,0,") == round; }))
            << m_out.toStdString();
    }
    EXPECT_EQ(EndWith(SIGTERM), 0);
    EXPECT_EQ(m_err.count(u'\n'), 6)
        << m_err.toStdString(); // open, twice lost and back, and the end
}

TEST_F(HeadlessProgram, WrongUsageExitsWith2AndOpensNothing)
{
    QFile config(Path(QStringLiteral("bench1.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("# zkušebna\nbaud = 9600\nprot = 3\n");
    config.close();
    // A password others may read, as a careless copy leaves it.
    QFile password(Path(QStringLiteral("heslo")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("Tajne-Heslo-3\n");
    password.close();
    ASSERT_TRUE(password.setPermissions(
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    PseudoTerminal meter;
    const struct {
        const char* name;
        QStringList arguments;
        const char16_t* message;
    } cases[] = {
        { "a port outside 1 to 7", { QStringLiteral("--port"), QStringLiteral("9") },
            u"Port musí být číslo od 1 do 7" },
        { "a constant with a comma", { QStringLiteral("--constant"), QStringLiteral("7,5") },
            u"desetinnou tečkou" },
        { "an unknown flow unit", { QStringLiteral("--flow-unit"), QStringLiteral("den") },
            u"Jednotka průtoku" },
        { "an unknown option", { QStringLiteral("--prot"), QStringLiteral("3") },
            u"Neznámá volba „--prot“" },
        { "an unknown key", { QStringLiteral("--config"), QStringLiteral("bench1.conf") },
            u"bench1.conf, řádek 3: neznámý klíč „prot“." },
        { "a broker's URL of another scheme",
            { QStringLiteral("--mqtt"), QStringLiteral("http://127.0.0.1") },
            u"musí začínat mqtt:// nebo mqtts://" },
        { "a password file others may read",
            { QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1"),
                QStringLiteral("--mqtt-user"), QStringLiteral("meter1"),
                QStringLiteral("--mqtt-password-file"), Path(QStringLiteral("heslo")) },
            u"smí číst jen jeho vlastník, má však práva 0644" },
        { "a low flow limit above the high one",
            { QStringLiteral("--alarm-flow-high"), QStringLiteral("8"),
                QStringLiteral("--alarm-flow-low"), QStringLiteral("9") },
            u"je vyšší než horní" },
        { "a negative volume limit", { QStringLiteral("--alarm-volume=-5") },
            u"--alarm-volume: Mez alarmu musí být nezáporné číslo" },
    };
    for (const auto& wrong : cases) {
        SCOPED_TRACE(wrong.name);
        m_out.clear();
        m_err.clear();
        // A device beside every wrong option but the port, which may not go with one.
        QStringList arguments { QStringLiteral("--csv"), QStringLiteral("zaznam.csv") };
        if (!wrong.arguments.contains(u"--port"))
            arguments << QStringLiteral("--device") << meter.SlavePath();
        Start(arguments + wrong.arguments);
        ASSERT_TRUE(m_process.waitForFinished(kPatienceMs));
        m_err = QString::fromUtf8(m_process.readAllStandardError());
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 2) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains(QString::fromUtf16(wrong.message))) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains(u"hydravelon --help")) << m_err.toStdString();
        EXPECT_TRUE(m_process.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("zaznam.csv"))));
        EXPECT_FALSE(QFile::exists(testing::LockFileOf(meter.SlavePath())));
    }
}

// `--csv - | head -1`: the reader of the readings goes away after the header. The next reading
// finds the pipe closed; the program is not killed by SIGPIPE but says why, releases its port and
// the port's lock, and ends with 1.
TEST_F(HeadlessProgram, AClosedStandardOutputEndsItInOrderWithOne)
{
    PseudoTerminal meter;
    QProcess head;
    m_process.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), { QStringLiteral("-n"), QStringLiteral("1") });
    ASSERT_TRUE(head.waitForStarted(kPatienceMs));
    Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--csv"),
        QStringLiteral("-") });
    ASSERT_TRUE(WaitForError(u"COM ZAPNUT: " + meter.SlavePath() + u'\n')) << m_err.toStdString();
    ASSERT_TRUE(head.waitForFinished(kPatienceMs));
    EXPECT_EQ(head.readAllStandardOutput(), "time,frequency_Hz,flow,constant,volume_L\r\n");
    EXPECT_TRUE(QFile::exists(testing::LockFileOf(meter.SlavePath())));

    meter.Write("57\r\n");
    ASSERT_TRUE(m_process.waitForFinished(kPatienceMs));
    m_err += QString::fromUtf8(m_process.readAllStandardError());
    ASSERT_EQ(m_process.exitStatus(), QProcess::NormalExit) << "killed by a signal";
    EXPECT_EQ(m_process.exitCode(), 1) << m_err.toStdString();
    EXPECT_TRUE(m_err.endsWith(u"hydravelon: standardní výstup byl uzavřen (program, který četl "
                               u"odečty, skončil), program končí.\nCOM VYPNUT\n"))
        << m_err.toStdString();
    EXPECT_FALSE(QFile::exists(testing::LockFileOf(meter.SlavePath())));
}

// A CSV file that cannot be used ends the program at the start with exit code 1 (not 0, which a
// service takes for done, nor 2, which it does not retry), before the port is opened, and the
// file is left as it was.
TEST_F(HeadlessProgram, AnUnusableCsvFileEndsItAtTheStartWithOne)
{
    QFile foreign(Path(QStringLiteral("ceny.csv")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("zbozi;cena\r\nchleba;45\r\n");
    foreign.close();
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("slozka.csv")));
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        { "another program's data", Path(QStringLiteral("ceny.csv")) },
        { "a folder", Path(QStringLiteral("slozka.csv")) },
        { "in a folder that is not there", Path(QStringLiteral("chybi/zaznam.csv")) },
    };
    PseudoTerminal meter;
    for (const auto& unusable : cases) {
        SCOPED_TRACE(unusable.name);
        Start({ QStringLiteral("--device"), meter.SlavePath(), QStringLiteral("--csv"),
            unusable.path });
        ASSERT_TRUE(m_process.waitForFinished(kPatienceMs));
        m_err = QString::fromUtf8(m_process.readAllStandardError());
        ASSERT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 1) << m_err.toStdString();
        EXPECT_TRUE(m_err.startsWith(u"hydravelon: " + unusable.path + u": "))
            << m_err.toStdString();
        EXPECT_FALSE(m_err.contains(u"COM ZAPNUT")) << m_err.toStdString();
        EXPECT_FALSE(QFile::exists(testing::LockFileOf(meter.SlavePath())));
    }
    EXPECT_EQ(Contents(QStringLiteral("ceny.csv")), "zbozi;cena\r\nchleba;45\r\n");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("chybi"))));
}

// The program publishing to a real broker of the test's own on 127.0.0.1, a subscriber beside it.
class HeadlessMqtt : public HeadlessProgram
{
protected:
    void SetUp() override
    {
        if (!testing::MosquittoAvailable())
            GTEST_SKIP() << "mosquitto is not installed";
    }

    void StartBrokerAndSubscriber()
    {
        ASSERT_TRUE(m_broker.Start()) << m_broker.Log().toStdString();
        m_subscriber = std::make_unique<testing::MqttSubscriber>(
            m_broker, QStringLiteral("hydravelon-test-listener"));
        ASSERT_TRUE(m_subscriber->Start()) << m_broker.Log().toStdString();
    }

    // The program on `meter` with the CSV on standard output, publishing under kPrefix.
    void StartPublishing(const PseudoTerminal& meter, const QStringList& more = {})
    {
        Start(QStringList { QStringLiteral("--device"), meter.SlavePath(),
                  QStringLiteral("--constant"), QStringLiteral("7.5"), QStringLiteral("--csv"),
                  QStringLiteral("-"), QStringLiteral("--mqtt"), BrokerUrl(),
                  QStringLiteral("--mqtt-topic"), QString::fromLatin1(kPrefix) }
            + more);
    }

    QString BrokerUrl() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker.Port()); }
    QString Connected() const
    {
        return QStringLiteral("MQTT: připojeno k 127.0.0.1:%1\n").arg(m_broker.Port());
    }

    // Writes each reading as the meter would and waits until its CSV line is out.
    void Feed(PseudoTerminal& meter, const QList<QByteArray>& readings)
    {
        for (const QByteArray& reading : readings) {
            const qsizetype lines = m_out.count(u'\n');
            const QByteArray line = reading + "\r\n";
            meter.Write(line.toStdString());
            ASSERT_TRUE(WaitUntil([&] { return m_out.count(u'\n') > lines; }))
                << m_err.toStdString();
        }
    }

    // The CSV's readings, without the header, each as its fields.
    QList<QStringList> CsvRows() const
    {
        QList<QStringList> rows;
        for (const QString& line : m_out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            rows.append(line.split(u','));
        return rows;
    }

    // The readings published, in the order they first arrived: QoS 1 delivers at least once, so
    // a reading whose acknowledgement was lost as the broker went away may come twice.
    static QList<QByteArray> Readings(const QList<testing::MqttSubscriber::Message>& messages)
    {
        QList<QByteArray> readings;
        for (const auto& [topic, payload] : messages)
            if (topic == kPrefix + QByteArray("/reading") && !readings.contains(payload))
                readings.append(payload);
        return readings;
    }
    // The program's last word to the broker, after every reading: its status offline.
    bool WaitForOfflineLast()
    {
        return m_subscriber->WaitFor(
            [](const auto& messages) {
                return !messages.isEmpty()
                    && messages.back()
                    == testing::MqttSubscriber::Message("zkusebna/m1/status", "offline");
            },
            kPatienceMs);
    }

    bool WaitForReadings(qsizetype count, int milliseconds)
    {
        return m_subscriber->WaitFor(
            [count](const auto& messages) { return Readings(messages).size() >= count; },
            milliseconds);
    }

    // Each reading published matches its CSV line: the same time text, and numbers written
    // with the same digits, so that they read back as the same values; "seq" counts them from 1.
    void ExpectReadingsAsInTheCsv() { ExpectReadingsAsInTheCsv(CsvRows()); }
    void ExpectReadingsAsInTheCsv(const QList<QStringList>& rows)
    {
        const QList<QByteArray> published = Readings(m_subscriber->Messages());
        ASSERT_EQ(published.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(published[i].toStdString());
            const QStringList& row = rows[i];
            const QJsonObject json = QJsonDocument::fromJson(published[i]).object();
            EXPECT_EQ(json.value(u"time").toString(), row[0]);
            const char* const keys[] = { "frequency_Hz", "flow", "constant", "volume_L" };
            for (int field = 0; field < 4; ++field) {
                const QString text = row[field + 1];
                const QByteArray expected = text.isEmpty() ? QByteArray("null") : text.toLatin1();
                const QByteArray pair = QByteArray("\"") + keys[field] + "\":" + expected + ",";
                EXPECT_TRUE(published[i].contains(pair)) << keys[field];
            }
            EXPECT_EQ(json.value(u"seq").toInteger(), i + 1);
            EXPECT_EQ(json.value(u"flow_unit").toString(), u"l/min");
        }
    }

    static constexpr char kPrefix[] = "zkusebna/m1";
    testing::MosquittoBroker m_broker;
    std::unique_ptr<testing::MqttSubscriber> m_subscriber;
};

// Every line on standard output has its reading in the broker's spool: the program is held up
// writing a line (nothing reads its output) and killed there. Nothing reads standard output until
// then; the kernel says where the program waits. The line being written when the kill comes may
// or may not count as out, so a program that wrote the line first is caught only when it does:
// SessionTest.TheSpoolHasAReadingBeforeItsCsvLineIsWritten is the test of the order itself.
TEST_F(HeadlessProgram, EveryLineOnStandardOutputHasItsReadingInTheSpool)
{
    PseudoTerminal meter;
    const QString spool = Path(u"fronta"_qs);
    Start({ u"--device"_qs, meter.SlavePath(), u"--constant"_qs, u"7.5"_qs, u"--csv"_qs, u"-"_qs,
        u"--mqtt"_qs, u"mqtt://127.0.0.1:1"_qs, u"--mqtt-topic"_qs, u"zkusebna/m1"_qs,
        u"--mqtt-spool"_qs, spool });
    const QString wchan = u"/proc/"_qs + QString::number(m_process.processId()) + u"/wchan"_qs;
    bool toldWhere = false; // a kernel may keep it to itself ("0")
    const auto blockedOnOutput = [&] {
        QFile file(wchan);
        const QByteArray where = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : "0";
        toldWhere = toldWhere || where != "0";
        return where.contains("pipe_write");
    };
    // Some 1100 lines fill the pipe; the readings go in small steps, so that the meter's own line
    // never fills while the program waits.
    const std::string step = [] {
        std::string lines;
        for (int i = 0; i < 100; ++i)
            lines += "57\r\n";
        return lines;
    }();
    bool blocked = false;
    for (int steps = 0; steps < 60 && !blocked; ++steps) {
        meter.Write(step);
        QDeadlineTimer settle(steps < 10 ? 50 : 500);
        while (!(blocked = blockedOnOutput()) && !settle.hasExpired())
            QThread::msleep(5);
    }
    if (!blocked && !toldWhere)
        GTEST_SKIP() << "the kernel does not say where a process waits";
    ASSERT_TRUE(blocked);
    // It stays held up: nothing reads its output.
    QThread::msleep(100);
    ASSERT_TRUE(blockedOnOutput());
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    ASSERT_TRUE(m_process.waitForFinished(kPatienceMs));
    // The port's lock a kill leaves behind would stand in the way of a test given this
    // pseudo-terminal's number next.
    QFile::remove(testing::LockFileOf(meter.SlavePath()));
    const QByteArray out = m_process.readAllStandardOutput();
    const qsizetype lines = out.count('\n') - 1; // without the header
    ASSERT_GT(lines, 100);
    auto opened = MessageSpool::Open(spool, MessageSpool::kDefaultCap);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
    EXPECT_GE(std::get<std::unique_ptr<MessageSpool>>(opened)->Count(), lines);
}

TEST_F(HeadlessMqtt, PublishesEachReadingAsTheCsvHasItAndSaysOfflineAtTheEnd)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    Feed(meter, { "57", "58.5", "0.3", "123456.789", "0.0000001" });
    ASSERT_TRUE(WaitForReadings(5, kPatienceMs));

    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    ASSERT_TRUE(WaitForOfflineLast());
    ExpectReadingsAsInTheCsv();
    EXPECT_EQ(m_subscriber->PayloadsOn("zkusebna/m1/status").first(), "online");
    EXPECT_EQ(m_subscriber->PayloadsOn("zkusebna/m1/port"),
        QList<QByteArray>({ "COM ZAPNUT", "COM VYPNUT" }));

    // What stays for one who subscribes later: offline, the last status, the discovery.
    testing::MqttSubscriber later(m_broker, QStringLiteral("hydravelon-test-later"));
    ASSERT_TRUE(later.Start());
    EXPECT_EQ(later.PayloadsOn("zkusebna/m1/status"), QList<QByteArray>({ "offline" }));
    EXPECT_EQ(later.PayloadsOn("zkusebna/m1/port"), QList<QByteArray>({ "COM VYPNUT" }));
    // The node id is the prefix's characters with a hash of the exact prefix.
    for (const char* object : { "frequency", "flow", "volume" }) {
        const QRegularExpression topic(u"^homeassistant/sensor/zkusebna_m1_[0-9a-f]{8}/"_qs
            + QString::fromLatin1(object) + u"/config$");
        EXPECT_EQ(std::count_if(later.Messages().begin(), later.Messages().end(),
                      [&](const testing::MqttSubscriber::Message& message) {
                          return topic.match(QString::fromUtf8(message.first)).hasMatch();
                      }),
            1)
            << object;
    }
    // Without limits there is no alarm to announce.
    EXPECT_TRUE(later.PayloadsOn(Discovery("binary_sensor", "alarm")).isEmpty());
}

TEST_F(HeadlessMqtt, AlarmsAreToldOnStandardErrorAndRetainedOnTheBroker)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter,
        { QStringLiteral("--alarm-flow-high"), QStringLiteral("8"),
            QStringLiteral("--alarm-silence=2") });
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    // Silence is counted from the start.
    ASSERT_TRUE(WaitForError(QStringLiteral("ALARM silence 2 s since "))) << m_err.toStdString();
    Feed(meter, { "57" });
    ASSERT_TRUE(WaitForError(QStringLiteral("ALARM END silence "))) << m_err.toStdString();
    Feed(meter, { "70", "57" });
    const QRegularExpression started(
        QStringLiteral("^ALARM flow-high 9.33333 l/min > 8 since (\\d\\d:\\d\\d:\\d\\d)$"),
        QRegularExpression::MultilineOption);
    ASSERT_TRUE(WaitUntil([&] { return started.match(m_err).hasMatch(); })) << m_err.toStdString();
    const QString since = started.match(m_err).captured(1);
    ASSERT_TRUE(WaitForError(u"ALARM END flow-high 7.6 l/min since "_qs + since + u'\n'))
        << m_err.toStdString();
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    // The record has no alarm lines.
    EXPECT_FALSE(m_out.contains(u"ALARM")) << m_out.toStdString();

    ASSERT_TRUE(WaitForOfflineLast());
    // The flow's alarm began with the reading of 70 Hz, at the time its CSV line has.
    const QList<QStringList> rows = CsvRows();
    ASSERT_EQ(rows.size(), 3);
    QList<QJsonObject> flowAlarms;
    for (const QByteArray& payload : m_subscriber->PayloadsOn("zkusebna/m1/alarm")) {
        const QJsonObject alarm = QJsonDocument::fromJson(payload).object();
        if (alarm.value(u"kind").toString() == u"flow-high" && !flowAlarms.contains(alarm))
            flowAlarms.append(alarm);
    }
    ASSERT_EQ(flowAlarms.size(), 2);
    EXPECT_EQ(flowAlarms[0],
        QJsonObject(
            { { u"active"_qs, true }, { u"kind"_qs, u"flow-high"_qs }, { u"since"_qs, rows[1][0] },
                { u"value"_qs, 9.33333 }, { u"limit"_qs, 8 }, { u"unit"_qs, u"l/min"_qs } }));
    EXPECT_FALSE(flowAlarms[1].value(u"active").toBool(true));
    EXPECT_EQ(flowAlarms[1].value(u"since").toString(), rows[1][0]);
    EXPECT_EQ(flowAlarms[1].value(u"value").toDouble(), 7.6);

    // The last alarm stays for one who subscribes later, with the binary sensor of the device.
    testing::MqttSubscriber later(m_broker, QStringLiteral("hydravelon-test-later"));
    ASSERT_TRUE(later.Start());
    const QList<QByteArray> retained = later.PayloadsOn("zkusebna/m1/alarm");
    ASSERT_EQ(retained.size(), 1);
    EXPECT_EQ(retained[0], m_subscriber->PayloadsOn("zkusebna/m1/alarm").last());
    EXPECT_FALSE(QJsonDocument::fromJson(retained[0]).object().value(u"active").toBool(true));
    const auto discovery = later.PayloadsOn(Discovery("binary_sensor", "alarm"));
    ASSERT_EQ(discovery.size(), 1);
    const QJsonObject config = QJsonDocument::fromJson(discovery[0]).object();
    const QJsonObject flow
        = QJsonDocument::fromJson(later.PayloadsOn(Discovery("sensor", "flow")).value(0)).object();
    EXPECT_EQ(config.value(u"device_class").toString(), u"problem");
    EXPECT_EQ(config.value(u"state_topic").toString(), u"zkusebna/m1/alarm");
    EXPECT_EQ(
        config.value(u"value_template").toString(), u"{{ 'ON' if value_json.active else 'OFF' }}");
    EXPECT_EQ(config.value(u"json_attributes_topic").toString(), u"zkusebna/m1/alarm");
    EXPECT_EQ(config.value(u"device"), flow.value(u"device"));
    EXPECT_EQ(config.value(u"availability_topic"), flow.value(u"availability_topic"));
    EXPECT_FALSE(config.value(u"unique_id").toString().isEmpty());
    EXPECT_NE(config.value(u"unique_id"), flow.value(u"unique_id"));
}

// A program killed during an alarm leaves it retained as active; the next one, with the flow
// normal, says it is not.
TEST_F(HeadlessMqtt, AStartWithNoAlarmClearsTheAlarmAKilledProgramLeftRetained)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    const QStringList limit { QStringLiteral("--alarm-flow-high"), QStringLiteral("8") };
    StartPublishing(meter, limit);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    Feed(meter, { "70" });
    const auto active = [](const QByteArray& payload) {
        return QJsonDocument::fromJson(payload).object().value(u"active").toBool();
    };
    ASSERT_TRUE(m_subscriber->WaitFor(
        [&](const auto&) {
            const auto alarms = m_subscriber->PayloadsOn("zkusebna/m1/alarm");
            return !alarms.isEmpty() && active(alarms.last());
        },
        kPatienceMs));
    EXPECT_EQ(EndWith(SIGKILL), -1);

    const qsizetype told = m_subscriber->PayloadsOn("zkusebna/m1/alarm").size();
    m_out.clear();
    const qsizetype errors = m_err.size();
    StartPublishing(meter, limit);
    ASSERT_TRUE(WaitForError(Connected(), errors)) << m_err.toStdString();
    Feed(meter, { "57" });
    ASSERT_TRUE(m_subscriber->WaitForCount("zkusebna/m1/alarm", told + 1, kPatienceMs));
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    ASSERT_TRUE(WaitForOfflineLast());

    testing::MqttSubscriber later(m_broker, QStringLiteral("hydravelon-test-later"));
    ASSERT_TRUE(later.Start());
    const QList<QByteArray> retained = later.PayloadsOn("zkusebna/m1/alarm");
    ASSERT_EQ(retained.size(), 1);
    EXPECT_FALSE(active(retained[0])) << retained[0].toStdString();
}

TEST_F(HeadlessMqtt, TheBrokerSaysOfflineForAProgramKilled)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    ASSERT_TRUE(m_subscriber->WaitForCount("zkusebna/m1/status", 1, kPatienceMs));
    EXPECT_EQ(EndWith(SIGKILL), -1);
    // A killed program leaves its lock file; the next pty given this number must not meet it.
    QFile::remove(testing::LockFileOf(meter.SlavePath()));
    ASSERT_TRUE(m_subscriber->WaitForCount("zkusebna/m1/status", 2, kPatienceMs));
    EXPECT_EQ(
        m_subscriber->PayloadsOn("zkusebna/m1/status"), QList<QByteArray>({ "online", "offline" }));
}

TEST_F(HeadlessMqtt, ReadingsTakenWhileTheBrokerIsAwayArriveWhenItIsBack)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    Feed(meter, { "10" });
    ASSERT_TRUE(WaitForReadings(1, kPatienceMs));

    m_broker.Stop();
    ASSERT_TRUE(WaitForError(QStringLiteral("MQTT: nepřipojeno – "))) << m_err.toStdString();
    Feed(meter, { "11", "12", "13", "14" });
    ASSERT_TRUE(m_broker.Start()) << m_broker.Log().toStdString();
    ASSERT_TRUE(WaitForReadings(5, 3 * kPatienceMs)) << m_err.toStdString();
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    ExpectReadingsAsInTheCsv();
}

TEST_F(HeadlessMqtt, ReadingsOfAProgramKilledWhileTheBrokerIsAwayArriveAfterItsRestart)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    Feed(meter, { "10", "11" });
    ASSERT_TRUE(WaitForReadings(2, kPatienceMs));

    m_broker.Stop();
    ASSERT_TRUE(WaitForError(QStringLiteral("MQTT: nepřipojeno – "))) << m_err.toStdString();
    Feed(meter, { "12", "13", "14" });
    EXPECT_EQ(EndWith(SIGKILL), -1);
    QFile::remove(testing::LockFileOf(meter.SlavePath()));
    QList<QStringList> rows = CsvRows();
    ASSERT_EQ(rows.size(), 5);

    // The same meter again, the broker back: the three taken in the outage go first.
    ASSERT_TRUE(m_broker.Start()) << m_broker.Log().toStdString();
    m_out.clear();
    m_err.clear();
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    Feed(meter, { "15", "16" });
    ASSERT_TRUE(WaitForReadings(7, 3 * kPatienceMs))
        << m_err.toStdString()
        << m_subscriber->PayloadsOn(kPrefix + QByteArray("/reading")).join('\n').toStdString();
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    rows += CsvRows();
    ExpectReadingsAsInTheCsv(rows);
}

// A second program under the same prefix would share the broker's session and the readings'
// numbers: it refuses to run, whatever spool it was given.
TEST_F(HeadlessMqtt, ASecondProgramWithTheSamePrefixSaysSoAndEnds)
{
    StartBrokerAndSubscriber();
    PseudoTerminal meter;
    StartPublishing(meter);
    ASSERT_TRUE(WaitForError(Connected())) << m_err.toStdString();
    const struct {
        const char* name;
        QStringList spool;
        QString told;
    } cases[] {
        { "the same spool", {},
            u"už používá jiný běžící program se stejným identifikátorem klienta"_qs },
        { "a spool of its own", { u"--mqtt-spool"_qs, Path(u"jina-fronta"_qs) },
            u"Pod začátkem témat MQTT „zkusebna/m1“ už publikuje jiný běžící program"_qs },
        { "no spool", { u"--mqtt-spool"_qs, u"none"_qs },
            u"Pod začátkem témat MQTT „zkusebna/m1“ už publikuje jiný běžící program"_qs },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        PseudoTerminal other;
        second.start(QStringLiteral(HYDRAVELON_PROGRAM),
            QStringList { QStringLiteral("--headless"), QStringLiteral("--device"),
                other.SlavePath(), QStringLiteral("--mqtt"), BrokerUrl(),
                QStringLiteral("--mqtt-topic"), QString::fromLatin1(kPrefix) }
                + c.spool);
        ASSERT_TRUE(second.waitForFinished(kPatienceMs));
        EXPECT_EQ(second.exitCode(), 2);
        const QString told = QString::fromUtf8(second.readAllStandardError());
        EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
    }
    // The first one went on alone: no takeover of its session.
    Feed(meter, { "57" });
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    EXPECT_FALSE(m_err.contains(u"nejspíš používá i jiný klient")) << m_err.toStdString();
    ASSERT_TRUE(WaitForOfflineLast());
    ExpectReadingsAsInTheCsv();
}

// The readings let go while the broker was away are told at most every ten seconds; the end
// tells how many in all.
TEST_F(HeadlessMqtt, TheEndTellsHowManyReadingsWereLetGoInAll)
{
    // No broker: its port refuses.
    ASSERT_TRUE(m_broker.Start()) << m_broker.Log().toStdString();
    m_broker.Stop();
    PseudoTerminal meter;
    // The smallest spool, in segments of 64 KiB: some 5300 readings fill it, and each segment
    // let go then lets go of some 340.
    StartPublishing(meter, { u"--mqtt-spool-max"_qs, u"1M"_qs });
    ASSERT_TRUE(WaitForError(u"MQTT: nepřipojeno"_qs)) << m_err.toStdString();
    // The first readings let go are told at once; those after them, within ten seconds, not.
    const auto feed = [&](int count) {
        const qsizetype before = CsvRows().size();
        std::string readings;
        for (int i = 0; i < count; ++i)
            readings += "57\r\n";
        meter.Write(readings);
        ASSERT_TRUE(WaitUntil([&] { return CsvRows().size() >= before + count; }))
            << CsvRows().size();
    };
    feed(5500);
    ASSERT_TRUE(WaitForError(u"zahozeno celkem "_qs)) << m_err.toStdString();
    feed(1500);
    constexpr int kCount = 7000;
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();

    static const QRegularExpression dropped(u"zahozeno celkem (\\d+)\\."_qs);
    static const QRegularExpression waiting(
        u"čekají ve frontě na disku na příští spuštění: (\\d+)\\."_qs);
    QList<qint64> told;
    for (auto match = dropped.globalMatch(m_err); match.hasNext();)
        told.append(match.next().captured(1).toLongLong());
    ASSERT_GE(told.size(), 2) << m_err.toStdString();
    EXPECT_LT(told.first(), told.last());
    // Every reading either waits for the next start or was let go, as the last line says.
    const auto left = waiting.match(m_err);
    ASSERT_TRUE(left.hasMatch()) << m_err.toStdString();
    EXPECT_EQ(told.last() + left.captured(1).toLongLong(), kCount) << m_err.toStdString();
}

TEST_F(HeadlessMqtt, ABrokerThatRefusesTheLoginIsToldAndTheMeasurementGoesOn)
{
    m_broker.RequireLogin("meter1", "Spravne-Heslo-1");
    StartBrokerAndSubscriber();
    QFile password(Path(QStringLiteral("heslo")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("Spatne-Heslo-2\n");
    password.close();
    ASSERT_TRUE(password.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    PseudoTerminal meter;
    StartPublishing(meter,
        { QStringLiteral("--mqtt-user"), QStringLiteral("meter1"),
            QStringLiteral("--mqtt-password-file"), password.fileName() });
    ASSERT_TRUE(WaitForError(
        QStringLiteral("MQTT: nepřipojeno – broker odmítl přihlášení: špatné jméno nebo heslo")))
        << m_err.toStdString();
    Feed(meter, { "57", "58" });
    EXPECT_EQ(CsvRows().size(), 2);
    EXPECT_EQ(EndWith(SIGTERM), 0) << m_err.toStdString();
    EXPECT_FALSE(m_err.contains(u"Heslo")) << m_err.toStdString();
    EXPECT_FALSE(m_out.contains(u"Heslo"));
    EXPECT_TRUE(m_subscriber->PayloadsOn(kPrefix + QByteArray("/reading")).isEmpty());
}

} // namespace
} // namespace hydravelon
