// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "headless_program.h"

#include "alarm_texts.h"
#include "csv_format.h"
#include "message_spool.h"
#include "meter_session.h"
#include "mqtt_messages.h"
#include "mqtt_options.h"
#include "port_control.h"
#include "prefix_lock.h"
#include "qt_rs232.h"
#include "session_alarms.h"
#include "session_options.h"
#include "session_publisher.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <variant>

namespace hydravelon
{

namespace
{

// A port that did not open at the start is tried again this often.
constexpr std::chrono::seconds kStartRetryInterval { 1 };
// At the end, what waits for the broker is given this long to arrive.
constexpr std::chrono::seconds kMqttDrain { 5 };
// Readings let go because the broker was away too long are told at most this often.
constexpr std::chrono::seconds kDroppedTellInterval { 10 };

void PrintError(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The readings on standard output, in the record's CSV format. Each line goes out whole as soon
// as it is made, whatever standard output is (a pipe buffers otherwise).
class CsvToStandardOutput
{
public:
    explicit CsvToStandardOutput(const QLocale& locale)
        : m_convention(CsvConventionOf(locale))
    {
    }
    // 0, or the system's error number once standard output takes no more.
    int Write(const QByteArray& line)
    {
        errno = 0;
        if (std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout)
                == static_cast<std::size_t>(line.size())
            && std::fflush(stdout) == 0)
            return 0;
        return errno != 0 ? errno : EIO;
    }
    CsvConvention Convention() const { return m_convention; }

private:
    CsvConvention m_convention;
};

// Why the readings cannot go on to standard output; the program ends after it.
QString OutputFailureText(int error)
{
    if (error == EPIPE)
        return QStringLiteral("hydravelon: standardní výstup byl uzavřen (program, který četl "
                              "odečty, skončil), program končí.");
    return u"hydravelon: standardní výstup nepřijímá další řádky (" + qt_error_string(error)
        + u"), program končí.";
}

// The session with no window: it starts it, starts it again while the port does not open, and
// tells each change of its status on standard error.
class HeadlessRun
{
public:
    HeadlessRun(const SessionOptions& options, const QLocale& locale)
        : m_session(m_line, locale)
        , m_port(static_cast<std::int16_t>(options.port))
    {
        // The options' texts are read as the window reads its lists and its constant's box; the
        // buffer changes nothing and keeps the list's initial text.
        m_session.SetLineChoice(LineChoiceOf({ options.PortListText(), options.baud, options.parity,
            options.dataBits, options.stopBits, QStringLiteral("1 buffer") }));
        m_session.SetMeterSettings({ ConstantOf(options.constant), options.flowUnit });
        // A device given by its path takes the place of the port's device.
        if (!options.device.isEmpty())
            m_line.BindPort(m_port, options.device);
        m_retry.setSingleShot(true);
        m_retry.setInterval(kStartRetryInterval);
        QObject::connect(&m_retry, &QTimer::timeout, &m_session, [this] { Start(); });
        QObject::connect(&m_session, &MeterSession::statusChanged, &m_session,
            [this](const QString& status, const QString& reason) { Tell(status, reason); });
        QObject::connect(
            &m_session, &MeterSession::pieceRefused, &m_session, [this] { TellRefused(false); });
        m_refusedTold.start();
    }

    MeterSession& Session() { return m_session; }

    void Start()
    {
        m_starting = true;
        m_session.Start();
        m_starting = false;
        if (!m_session.Running())
            m_retry.start();
    }

    // The port and its lock released, the status told.
    void Stop()
    {
        m_retry.stop();
        TellRefused(true);
        m_session.Stop();
    }

private:
    // The pieces of the line that made no reading, the first at once, then at most every
    // kDroppedTellInterval, and at the end those not told yet.
    void TellRefused(bool atEnd)
    {
        const std::uint64_t refused = m_session.PiecesRefused();
        if (refused == m_refusedToldCount
            || (!atEnd && m_refusedToldCount > 0
                && !m_refusedTold.hasExpired(
                    std::chrono::milliseconds(kDroppedTellInterval).count())))
            return;
        m_refusedToldCount = refused;
        m_refusedTold.restart();
        PrintError(QStringLiteral("Linka: zahozené kusy bez odečtu: %1. Přišly se zpožděním a "
                                  "nelze poznat, zda šlo o jeden odečet, nebo o víc.")
                       .arg(refused));
    }

    void Tell(const QString& status, const QString& reason)
    {
        QString line = status.trimmed();
        if (status == QStringView(kStatusOpen))
            line += u": " + m_session.OpenDevice();
        else if (!reason.isEmpty())
            line += u": " + reason;
        // The loss of a device tells of its retries itself; a start that failed is tried again
        // too.
        if (m_starting && !m_session.Running())
            line += u" Program to zkouší znovu každou sekundu.";
        // A retry that fails as the one before it did tells nothing new.
        if (line == m_told)
            return;
        m_told = line;
        PrintError(line);
    }

    QtRS232 m_line;
    MeterSession m_session;
    std::int16_t m_port;
    QTimer m_retry;
    bool m_starting = false;
    QString m_told;
    QElapsedTimer m_refusedTold;
    std::uint64_t m_refusedToldCount = 0;
};

// The link to the broker on standard error: each connection and loss with its reason, and the
// readings let go, at most every kDroppedTellInterval.
class MqttTeller
{
public:
    explicit MqttTeller(const SessionPublisher& publisher)
        : m_hostPort(publisher.HostPort())
    {
        m_droppedTold.start();
    }

    void Tell(const MqttLinkState& state)
    {
        MqttLinkState link = state;
        link.waiting = 0;
        link.dropped = 0;
        const QString line = MqttLinkText(link, m_hostPort);
        if (line != m_told) {
            m_told = line;
            PrintError(line);
        }
        if (state.dropped > m_dropped
            && (m_dropped == 0
                || m_droppedTold.hasExpired(
                    std::chrono::milliseconds(kDroppedTellInterval).count()))) {
            m_dropped = state.dropped;
            m_droppedTold.restart();
            PrintError(u"MQTT: broker je nedostupný příliš dlouho, nejstarší odečty se zahazují; "
                       u"zahozeno celkem "
                + QString::number(state.dropped) + u'.');
        }
    }

    // At the end: the readings let go in all, when more than the last line told.
    void TellDroppedAtTheEnd(std::int64_t dropped)
    {
        if (dropped <= m_dropped)
            return;
        m_dropped = dropped;
        PrintError(u"MQTT: broker byl nedostupný příliš dlouho, nejstarší odečty se zahazovaly; "
                   u"zahozeno celkem "
            + QString::number(dropped) + u'.');
    }

private:
    QString m_hostPort;
    QString m_told;
    std::int64_t m_dropped = 0;
    QElapsedTimer m_droppedTold;
};

} // namespace

int RunHeadless(int argc, char** argv)
{
    // Standard output may be a pipe whose reader goes away: a failed write, told and ended in
    // order, not a death that leaves the port's lock behind.
    IgnoreBrokenPipe();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Everything is checked before anything is opened.
    const auto parsed = ParseSessionOptions(arguments);
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        PrintError(error->Report());
        return error->ExitCode();
    }
    const auto& options = std::get<SessionOptions>(parsed);
    if (options.help) {
        std::fputs(SessionHelp().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const auto mqtt = MqttSettingsOf(options, QSysInfo::machineHostName());
    if (const auto* error = std::get_if<OptionsError>(&mqtt)) {
        PrintError(error->Report());
        return error->ExitCode();
    }
    const auto& mqttSettings = std::get<std::optional<MqttSettings>>(mqtt);

    // Qt's own event loop rather than GLib's, unless the user chose: with no window there is
    // nothing GLib's would integrate, and it wakes and polls more for each event.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hydravelon"));
    const QLocale locale = QLocale::system();
    HeadlessRun run(options, locale);
    MeasurementRecord& record = run.Session().Record();
    // Nothing draws the readings: the figures are all that is kept of them.
    record.KeepHistory(0);

    // Each start and end of an alarm is a line of its own, for the journal.
    std::unique_ptr<SessionAlarms> alarms;
    if (options.alarms.Any()) {
        alarms = std::make_unique<SessionAlarms>(run.Session(), options.alarms);
        QObject::connect(alarms.get(), &SessionAlarms::alarmChanged, alarms.get(),
            [&alarms](const AlarmEvent& event) { PrintError(AlarmLine(event, alarms->Unit())); });
    }

    std::unique_ptr<SessionPublisher> publisher;
    std::unique_ptr<MqttTeller> teller;
    std::unique_ptr<TopicPrefixLock> prefixLock;
    // Before the CSV on standard output: a reading is in the spool before its line is out, so a
    // program killed right after a line still sends that reading when it starts again.
    if (mqttSettings) {
        auto queue = OpenDeliveryQueue(*mqttSettings);
        if (const auto* error = std::get_if<MessageSpool::Error>(&queue)) {
            PrintError(u"hydravelon: " + error->message);
            // Two programs with one client id would take the broker's session from each other.
            return error->kind == MessageSpool::Error::Kind::Locked ? 2 : 1;
        }
        // The same prefix with another spool (or none).
        auto locked = TopicPrefixLock::Take(
            QFileInfo(DefaultSpoolDirectory(ClientIdOf(mqttSettings->topicPrefix))).absolutePath(),
            mqttSettings->topicPrefix);
        if (const auto* error = std::get_if<TopicPrefixLock::Error>(&locked)) {
            PrintError(u"hydravelon: " + error->message);
            return error->held ? 2 : 1;
        }
        prefixLock = std::move(std::get<std::unique_ptr<TopicPrefixLock>>(locked));
        publisher = std::make_unique<SessionPublisher>(run.Session(), *mqttSettings,
            std::move(std::get<std::unique_ptr<DeliveryQueue>>(queue)));
        teller = std::make_unique<MqttTeller>(*publisher);
        QObject::connect(publisher.get(), &SessionPublisher::linkChanged, publisher.get(),
            [&teller](const MqttLinkState& state) { teller->Tell(state); });
        if (alarms)
            publisher->FollowAlarms(*alarms);
        publisher->Start();
    }

    std::unique_ptr<CsvToStandardOutput> standardOutput;
    if (options.CsvToStandardOutput()) {
        standardOutput = std::make_unique<CsvToStandardOutput>(locale);
        // Nothing is open yet when even the header cannot go out.
        if (const int error = standardOutput->Write(CsvHeader(standardOutput->Convention()))) {
            PrintError(OutputFailureText(error));
            return 1;
        }
        QObject::connect(&run.Session(), &MeterSession::readingTaken, &record,
            [&](const StampedReading& stamped) {
                if (!record.SessionRuns())
                    return;
                if (const int error = standardOutput->Write(
                        CsvLine(stamped, record.VolumeLitres(), standardOutput->Convention()))) {
                    PrintError(OutputFailureText(error));
                    // As on a signal, but a failure: the port and its lock released, what waits
                    // for the broker given its time after the loop.
                    run.Stop();
                    QCoreApplication::exit(1);
                }
            });
    } else if (!options.csv.isEmpty()) {
        if (!record.StartRecording(options.csv, locale)) {
            PrintError(u"hydravelon: " + options.csv + u": " + record.RecordingFailure());
            return 1;
        }
        // A recording that stops on its own (a full disk) leaves a service with nothing to do:
        // it ends with a failure, so that it is started again and the reason is in its log.
        QObject::connect(&record, &MeasurementRecord::recordingChanged, &record, [&] {
            if (record.IsRecording() || record.RecordingFailure().isEmpty())
                return;
            PrintError(u"hydravelon: " + options.csv + u": " + record.RecordingFailure());
            run.Stop();
            QCoreApplication::exit(1);
        });
    }

    const TerminationSignals endOnSignal([&run] {
        run.Stop();
        QCoreApplication::exit(0);
    });
    run.Start();
    run.Session().StartTicking();
    const int code = QCoreApplication::exec();
    record.StopRecording();
    if (publisher) {
        const std::int64_t lost = publisher->Finish(kMqttDrain);
        // The count told while running lags by up to kDroppedTellInterval.
        teller->TellDroppedAtTheEnd(publisher->State().dropped);
        if (lost > 0 && mqttSettings->spoolDirectory.isEmpty())
            PrintError(u"MQTT: při ukončení zůstaly nedoručené zprávy, zahozeny: "
                + QString::number(lost) + u'.');
        else if (lost > 0)
            PrintError(u"MQTT: nedoručené zprávy čekají ve frontě na disku na příští spuštění: "
                + QString::number(lost) + u'.');
    }
    return code;
}

} // namespace hydravelon
