// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A real mosquitto broker for tests, on 127.0.0.1 at a free port with a config of its own in a
// temporary folder, and a subscriber to it that outlives the broker's restarts.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <utility>

namespace hydravelon::testing
{

// Where the broker lives; tests are skipped where it is not installed.
QString MosquittoProgram();
bool MosquittoAvailable();

// Certificates made with openssl in `folder`: a certificate authority, a server certificate it
// signed for IP 127.0.0.1 and DNS localhost, and one it signed for another name only.
struct TestCertificates {
    QString caFile;
    QString serverCertificate;
    QString serverKey;
    QString wrongNameCertificate;
    QString wrongNameKey;
};
// Empty paths when openssl failed.
TestCertificates MakeTestCertificates(const QString& folder);

class MosquittoBroker
{
public:
    MosquittoBroker();
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Before the first Start(): only this user with this password may log in (anonymous
    // clients may otherwise).
    void RequireLogin(const QByteArray& user, const QByteArray& password);
    // Before the first Start(): a second listener, with TLS, at TlsPort().
    void AddTlsListener(const QString& caFile, const QString& certificate, const QString& key);

    // Starts the broker, again after Stop() or Kill() on the same ports, keeping its retained
    // messages and sessions; waits until it takes connections.
    bool Start();
    // SIGTERM: the broker saves its state and ends.
    void Stop();
    // SIGKILL: the broker ends with no word to anyone.
    void Kill();
    // SIGSTOP: the broker takes no more and acknowledges nothing, but what it wrote before
    // still reaches its subscribers. Kill() or Stop() ends it.
    void Freeze();
    bool Running() const;

    std::uint16_t Port() const { return m_port; }
    std::uint16_t TlsPort() const { return m_tlsPort; }
    QByteArray User() const { return m_user; }
    QByteArray Password() const { return m_password; }
    // What the broker wrote about itself, for a failing test's message.
    QString Log() const;
    QString Folder() const { return m_folder.path(); }

private:
    bool WriteConfig();

    QTemporaryDir m_folder;
    QProcess m_process;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
    QByteArray m_user;
    QByteArray m_password;
    QString m_caFile;
    QString m_certificate;
    QString m_key;
    bool m_configured = false;
};

// mosquitto_sub in a persistent session with QoS 1 on a topic filter, as a child process. It
// reconnects by itself when the broker comes back, and the broker keeps what it missed.
class MqttSubscriber
{
public:
    using Message = std::pair<QByteArray, QByteArray>; // topic, payload

    MqttSubscriber(const MosquittoBroker& broker, const QString& clientId,
        const QString& topicFilter = QStringLiteral("#"));
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Starts it and waits until messages reach it: a probe published on
    // "probe/<client id>" comes back.
    bool Start();
    // Waits until a probe published now reaches it, as after the broker came back.
    bool WaitUntilReceiving();
    // What arrived so far, in order, probes included.
    const QList<Message>& Messages();
    // The payloads that arrived on `topic`, in order.
    QList<QByteArray> PayloadsOn(const QByteArray& topic);
    // Reads until `done` holds for what arrived, or the time is up.
    bool WaitFor(const std::function<bool(const QList<Message>&)>& done, int milliseconds);
    // Reads until at least `count` payloads arrived on `topic`.
    bool WaitForCount(const QByteArray& topic, qsizetype count, int milliseconds);

private:
    void Read();

    const MosquittoBroker& m_broker;
    QString m_clientId;
    QString m_topicFilter;
    QProcess m_process;
    QByteArray m_partial;
    QList<Message> m_messages;
};

} // namespace hydravelon::testing
