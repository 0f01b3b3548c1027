// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mosquitto_broker.h"

#include "broker_system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace hydravelon::testing
{

namespace
{

// Runs a program to the end in `folder` with its output merged and never read. True only if it
// ended by itself within 30 seconds with exit code 0, so callers can chain steps with && and stop
// at the first failure.
bool Run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool WriteFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) >= 0;
}

// A key and a certificate signed by the test authority, for the subject alternative names given.
bool MakeServerCertificate(const QString& folder, const QString& name, const QString& commonName,
    const QByteArray& alternativeNames)
{
    // The steps run in order and stop at the first failure: the extension file, a new P-256 key
    // with its signing request, then the certificate signed with ca.key for two days. Relative
    // names resolve in `folder`, so ca.crt and ca.key must already be there.
    const QString openssl = QStringLiteral("openssl");
    const QString extensions = name + QStringLiteral(".ext");
    return WriteFile(QDir(folder).filePath(extensions),
               "subjectAltName=" + alternativeNames
                   + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        && Run(openssl,
            { QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName },
            folder)
        && Run(openssl,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-extfile"),
                extensions },
            folder);
}

} // namespace

// A fixed path, whereas mosquitto_passwd, mosquitto_sub and mosquitto_pub below are started by
// name and found through PATH.
QString MosquittoProgram()
{
    return QStringLiteral("/usr/sbin/mosquitto");
}

bool MosquittoAvailable()
{
    return QFileInfo(MosquittoProgram()).isExecutable()
        && QFileInfo(QStringLiteral("/usr/bin/mosquitto_sub")).isExecutable();
}

TestCertificates MakeTestCertificates(const QString& folder)
{
    const bool made
        = Run(QStringLiteral("openssl"),
              { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                  QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                  QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=hydravelon test authority") },
              folder)
        && MakeServerCertificate(folder, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
            "IP:127.0.0.1,DNS:localhost")
        && MakeServerCertificate(folder, QStringLiteral("wrong"), QStringLiteral("broker.invalid"),
            "DNS:broker.invalid");
    if (!made)
        return {};
    const QDir dir(folder);
    return { dir.filePath(QStringLiteral("ca.crt")), dir.filePath(QStringLiteral("server.crt")),
        dir.filePath(QStringLiteral("server.key")), dir.filePath(QStringLiteral("wrong.crt")),
        dir.filePath(QStringLiteral("wrong.key")) };
}

// The port is chosen once and kept for every later Start(), so a restarted broker comes back on
// the same port; 0 makes Start() fail.
MosquittoBroker::MosquittoBroker()
    : m_port(FreeLocalPort())
{
}

// SIGKILL rather than the saving SIGTERM of Stop(). Kill() also waits, so the QProcess is not
// destroyed while its child still runs.
MosquittoBroker::~MosquittoBroker()
{
    if (Running())
        Kill();
}

// Only stored: WriteConfig reads it at the first Start(), and an empty user leaves anonymous login
// on.
void MosquittoBroker::RequireLogin(const QByteArray& user, const QByteArray& password)
{
    m_user = user;
    m_password = password;
}

// Also only stored: a nonzero m_tlsPort makes WriteConfig add the second listener and makes
// Start() wait for that port too.
void MosquittoBroker::AddTlsListener(
    const QString& caFile, const QString& certificate, const QString& key)
{
    m_caFile = caFile;
    m_certificate = certificate;
    m_key = key;
    m_tlsPort = FreeLocalPort();
}

bool MosquittoBroker::WriteConfig()
{
    const QDir dir(m_folder.path());
    QByteArray config;
    // Only 127.0.0.1, never any other address.
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // Started as root, mosquitto would become the user "mosquitto", who cannot read this folder.
    config += "user " + CurrentUserName() + "\n";
    // With settings global, the login lines below apply to the TLS listener as well.
    config += "per_listener_settings false\n";
    config += "persistence true\n";
    // The database lands in the temporary folder, and each restart finds it again there; this is
    // how sessions and retained messages survive.
    config += "persistence_location " + QFile::encodeName(dir.path()) + "/\n";
    // Saved every second, so that a subscriber's session outlives even a SIGKILL.
    config += "autosave_interval 1\n";
    // Nothing a test publishes may be let go for a slow subscriber. With no limit on what is in
    // flight to a subscriber, the broker writes each message to it before it acknowledges the
    // message to the publisher, so even a SIGKILL loses nothing the broker acknowledged: what it
    // would only have queued in memory would be lost with it.
    config += "max_queued_messages 0\n";
    config += "max_inflight_messages 0\n";
    config += "log_dest stderr\n";
    config += "log_type all\n";
    config += "connection_messages true\n";
    if (m_user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = dir.filePath(QStringLiteral("passwords"));
        // -c creates the password file anew and -b takes the password from the arguments. On
        // failure no config is written and m_configured stays false, so the next Start() tries
        // again.
        if (!Run(QStringLiteral("mosquitto_passwd"),
                { QStringLiteral("-c"), QStringLiteral("-b"), passwords, QString::fromUtf8(m_user),
                    QString::fromUtf8(m_password) },
                dir.path()))
            return false;
        config += "allow_anonymous false\n";
        config += "password_file " + QFile::encodeName(passwords) + "\n";
    }
    if (m_tlsPort != 0) {
        config += "listener " + QByteArray::number(m_tlsPort) + " 127.0.0.1\n";
        config += "cafile " + QFile::encodeName(m_caFile) + "\n";
        config += "certfile " + QFile::encodeName(m_certificate) + "\n";
        config += "keyfile " + QFile::encodeName(m_key) + "\n";
    }
    return WriteFile(dir.filePath(QStringLiteral("mosquitto.conf")), config);
}

bool MosquittoBroker::Start()
{
    if (!m_folder.isValid() || m_port == 0)
        return false;
    // The config is written once, and restarts reuse it, so RequireLogin or AddTlsListener after
    // the first Start() has no effect.
    if (!m_configured && !WriteConfig())
        return false;
    m_configured = true;
    const QDir dir(m_folder.path());
    m_process.setStandardOutputFile(
        dir.filePath(QStringLiteral("mosquitto.log")), QIODevice::Append);
    m_process.setStandardErrorFile(
        dir.filePath(QStringLiteral("mosquitto.log")), QIODevice::Append);
    m_process.start(MosquittoProgram(),
        { QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf")) });
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms for up to 20 seconds. A broker that has already exited ends the wait at
    // once with false, and with TLS both ports must accept.
    while (timer.elapsed() < 20000) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (AcceptsConnections(m_port) && (m_tlsPort == 0 || AcceptsConnections(m_tlsPort)))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void MosquittoBroker::Stop()
{
    // SIGTERM lets mosquitto save its database; if it has not ended within 20 seconds, Kill()
    // follows.
    m_process.terminate();
    if (!m_process.waitForFinished(20000))
        Kill();
}

void MosquittoBroker::Freeze()
{
    FreezeProcess(m_process.processId());
}

void MosquittoBroker::Kill()
{
    m_process.kill();
    m_process.waitForFinished(20000);
}

bool MosquittoBroker::Running() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString MosquittoBroker::Log() const
{
    // Only the last 20000 bytes are kept, so a cut may fall inside a line. The result is empty
    // when the file cannot be opened, as before the first Start().
    QFile file(QDir(m_folder.path()).filePath(QStringLiteral("mosquitto.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll().right(20000));
}

MqttSubscriber::MqttSubscriber(
    const MosquittoBroker& broker, const QString& clientId, const QString& topicFilter)
    : m_broker(broker)
    , m_clientId(clientId)
    , m_topicFilter(topicFilter)
{
}

MqttSubscriber::~MqttSubscriber()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// -c asks for a persistent session and -i fixes its client id, so after a broker restart the
// session and its queued QoS 1 messages are found again. -v prints "topic payload", which Read()
// splits. The second -t subscribes to the probe topic that WaitUntilReceiving needs.
bool MqttSubscriber::Start()
{
    QStringList login;
    if (!m_broker.User().isEmpty())
        login = { QStringLiteral("-u"), QString::fromUtf8(m_broker.User()), QStringLiteral("-P"),
            QString::fromUtf8(m_broker.Password()) };
    const QString port = QString::number(m_broker.Port());
    m_process.start(QStringLiteral("mosquitto_sub"),
        QStringList { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
            QStringLiteral("-v"), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-c"),
            QStringLiteral("-i"), m_clientId, QStringLiteral("-t"), m_topicFilter,
            QStringLiteral("-t"), QStringLiteral("probe/") + m_clientId }
            + login);
    return m_process.waitForStarted(10000) && WaitUntilReceiving();
}

// Each round publishes one QoS 1 probe and waits up to 500 ms for it, for up to 20 seconds in all.
// A subscriber still reconnecting after a restart therefore gets fresh probes rather than one that
// was lost.
bool MqttSubscriber::WaitUntilReceiving()
{
    QStringList login;
    if (!m_broker.User().isEmpty())
        login = { QStringLiteral("-u"), QString::fromUtf8(m_broker.User()), QStringLiteral("-P"),
            QString::fromUtf8(m_broker.Password()) };
    const QString port = QString::number(m_broker.Port());
    const QByteArray probe = "probe/" + m_clientId.toUtf8();
    // A probe sent before the subscription was made is gone; any that comes after will do.
    const qsizetype before = PayloadsOn(probe).size();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // The result is ignored, because a publish that fails while the broker is still coming up
        // just leads to the next round.
        Run(QStringLiteral("mosquitto_pub"),
            QStringList { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                port, QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                QString::fromUtf8(probe), QStringLiteral("-m"), QStringLiteral("ready") }
                + login,
            QDir::tempPath());
        if (WaitForCount(probe, before + 1, 500))
            return true;
    }
    return false;
}

void MqttSubscriber::Read()
{
    // New output is appended to the unfinished line kept from before. Each complete line is split
    // at its first space, so "a/b 1 2" gives topic "a/b" and payload "1 2", and a line with no
    // space gives an empty payload. The bytes after the last newline wait for the next Read().
    m_partial += m_process.readAllStandardOutput();
    qsizetype start = 0;
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0;
         start = end + 1, end = m_partial.indexOf('\n', start)) {
        const QByteArray line = m_partial.mid(start, end - start);
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            m_messages.append({ line, QByteArray() });
        else
            m_messages.append({ line.left(space), line.mid(space + 1) });
    }
    m_partial.remove(0, start);
}

const QList<MqttSubscriber::Message>& MqttSubscriber::Messages()
{
    m_process.waitForReadyRead(0);
    Read();
    return m_messages;
}

QList<QByteArray> MqttSubscriber::PayloadsOn(const QByteArray& topic)
{
    QList<QByteArray> payloads;
    for (const Message& message : Messages())
        if (message.first == topic)
            payloads.append(message.second);
    return payloads;
}

bool MqttSubscriber::WaitFor(
    const std::function<bool(const QList<Message>&)>& done, int milliseconds)
{
    // The condition is checked before the deadline, so one that already holds succeeds even with 0
    // ms. An ended mosquitto_sub stops the wait early, since nothing more can come; each pause
    // waits at most 50 ms for output.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        Read();
        if (done(m_messages))
            return true;
        if (timer.elapsed() >= milliseconds || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(50);
    }
}

bool MqttSubscriber::WaitForCount(const QByteArray& topic, qsizetype count, int milliseconds)
{
    // Both counters outlive each call of the lambda, so every message is scanned only once.
    // `counted` marks how far the list was scanned, and `seen` counts the messages on `topic`
    // among them.
    qsizetype seen = 0;
    qsizetype counted = 0;
    return WaitFor(
        [&](const QList<Message>& messages) {
            for (; counted < messages.size(); ++counted)
                if (messages[counted].first == topic)
                    ++seen;
            return seen >= count;
        },
        milliseconds);
}

} // namespace hydravelon::testing
