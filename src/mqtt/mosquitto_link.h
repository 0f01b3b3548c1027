// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "message_queue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

struct mosquitto;
struct mosquitto_message;

namespace hydravelon
{

// How one connection to a broker is set up: the same for every broker of a list but the address.
struct MosquittoLinkOptions {
    QByteArray clientId;
    MqttMessage will; // sent by the broker when the connection is lost without a DISCONNECT
    QByteArray user; // empty: none
    QByteArray password; // empty: none
    bool tls = false;
    QString caFile; // empty: the system's certificates
    unsigned inFlight = 0; // messages on the wire before a PUBACK, at most
    int keepAliveSeconds = 0;
};

// Why a connection failed or ended, as libmosquitto told it.
struct LinkFailure {
    int result = 0; // the failed call's MOSQ_ERR_*, 0: none failed
    int error = 0; // errno after that call
    int refusal = -1; // CONNACK's return code when the broker refused
    bool hostNameMismatch = false;
    bool certificateUnverified = false;
};

// The Czech text for a failure; `accepted`: the broker had accepted the connection. A number this
// program has no words of its own for is told with libmosquitto's text.
QString LinkFailureReason(const LinkFailure& failure, bool accepted, const QString& host,
    const QString& hostPort, bool withUser);
// The broker ended the connection without a word: no refusal in a CONNACK, no failure of TLS or
// of the network.
bool ClosedWithoutAWord(const LinkFailure& failure);

// One connection of libmosquitto's client: owns one `mosquitto*` with its TLS set-up and turns its
// callbacks into plain calls. Not thread-safe: every call, and every callback, runs on the thread
// that calls Loop(). A lost connection is not resumed: the owner makes a new link.
class MosquittoLink
{
public:
    struct Events {
        std::function<void()> accepted; // CONNACK with success
        std::function<void(int mid)> acknowledged; // PUBACK
        std::function<void(QByteArrayView topic, QByteArrayView payload, bool retained)> message;
    };
    enum class Sent {
        Handed,
        Unsendable, // no broker takes it (too big, a topic or text not valid): never try again
        Broken, // the connection broke
    };

    // Once per program, before the first link; never undone, as another link may be in use.
    static void InitialiseLibrary();
    // A client set up for `options`; nullptr with `whyNot` in Czech when that failed.
    static std::unique_ptr<MosquittoLink> Make(
        const MosquittoLinkOptions& options, Events events, QString& whyNot);
    ~MosquittoLink();
    MosquittoLink(const MosquittoLink&) = delete;
    MosquittoLink& operator=(const MosquittoLink&) = delete;

    // Starts connecting without waiting for the broker; false when that failed at once.
    bool Connect(const QString& host, int port);
    // One round of reading and writing without waiting; false when the connection broke or the
    // broker refused it (Failure() tells why).
    bool Loop();
    // `mid` is the message's id in the acknowledged event.
    Sent Publish(const MqttMessage& message, int& mid);
    void Subscribe(const char* topic);
    // Sends a DISCONNECT; false when there is no connection to end.
    bool Disconnect();

    int Socket() const;
    bool WantWrite() const;
    const LinkFailure& Failure() const { return m_failure; }

private:
    MosquittoLink(mosquitto* client, int keepAliveSeconds, Events events);

    static void OnConnect(mosquitto*, void* self, int result);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int, const char* text);

    mosquitto* const m_client;
    const int m_keepAlive;
    const Events m_events;
    LinkFailure m_failure;
};

} // namespace hydravelon
