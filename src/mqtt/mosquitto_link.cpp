// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mosquitto_link.h"

#include <QFile>
#include <cerrno>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>

namespace hydravelon
{

namespace
{

// Every publish, subscription and the will use QoS 1, so the broker answers each publish with a
// PUBACK, which OnPublish passes on as the acknowledged event.
constexpr int kQos = 1;

} // namespace

// The causes are checked in a fixed order. A CONNACK refusal wins, then the two TLS verdicts from
// the log, then the failed call's result and errno. Only when none of these names a cause does
// `accepted` choose between the last two texts.
QString LinkFailureReason(const LinkFailure& failure, bool accepted, const QString& host,
    const QString& hostPort, bool withUser)
{
    // refusal stays -1 until OnConnect stores a nonzero CONNACK code, so any value from 0 up means
    // the broker refused.
    if (failure.refusal >= 0) {
        switch (failure.refusal) {
        case CONNACK_REFUSED_PROTOCOL_VERSION:
            return QStringLiteral("broker nepodporuje MQTT 3.1.1");
        case CONNACK_REFUSED_IDENTIFIER_REJECTED:
            return QStringLiteral("broker odmítl identifikátor klienta");
        case CONNACK_REFUSED_SERVER_UNAVAILABLE:
            return QStringLiteral("broker %1 je nedostupný").arg(hostPort);
        case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
            return QStringLiteral("broker odmítl jméno nebo heslo");
        case CONNACK_REFUSED_NOT_AUTHORIZED:
            // mosquitto answers a wrong password with this code too, not with 4.
            return withUser ? QStringLiteral("broker odmítl přihlášení: špatné jméno nebo heslo, "
                                             "nebo chybí oprávnění")
                            : QStringLiteral("broker odmítl přihlášení: vyžaduje jméno a heslo");
        default:
            // A code this program has no words for: the library's own, in English.
            return QStringLiteral("broker odmítl spojení (kód %1: %2)")
                .arg(QString::number(failure.refusal),
                    QString::fromUtf8(mosquitto_connack_string(failure.refusal)));
        }
    }
    // Separate log lines can set both flags; when they do, the host name text is the one given.
    if (failure.hostNameMismatch)
        return QStringLiteral("certifikát brokeru nepatří jménu %1").arg(host);
    if (failure.certificateUnverified)
        return QStringLiteral("certifikát brokeru nelze ověřit");
    switch (failure.result) {
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QStringLiteral("adresu brokeru %1 nelze najít").arg(host);
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QStringLiteral("spojení TLS s brokerem %1 selhalo").arg(hostPort);
    case MOSQ_ERR_NOMEM:
        return QStringLiteral("nedostatek paměti pro spojení s brokerem");
    // errno 0, ECONNRESET and EPIPE name no cause of their own, so they fall through to the
    // closing texts below. These are the cases for which ClosedWithoutAWord answers true.
    case MOSQ_ERR_ERRNO:
        switch (failure.error) {
        case ECONNREFUSED:
            return QStringLiteral("broker nepřijímá spojení (%1)").arg(hostPort);
        case ETIMEDOUT:
            return QStringLiteral("broker %1 neodpovídá").arg(hostPort);
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
            return QStringLiteral("broker %1 není dosažitelný").arg(hostPort);
        case 0:
        case ECONNRESET:
        case EPIPE:
            break;
        default:
            return QStringLiteral("spojení s brokerem %1 selhalo (%2)")
                .arg(hostPort, qt_error_string(failure.error));
        }
        break;
    // These results carry no cause. The text then depends only on whether the broker had accepted
    // the connection.
    case MOSQ_ERR_SUCCESS:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        break;
    default:
        // A failure this program has no words for: the library's own, in English.
        return QStringLiteral("spojení s brokerem %1 selhalo (%2)")
            .arg(hostPort, QString::fromUtf8(mosquitto_strerror(failure.result)));
    }
    if (!accepted)
        return QStringLiteral("broker %1 spojení ukončil").arg(hostPort);
    return QStringLiteral("spojení s brokerem se přerušilo");
}

// True exactly where LinkFailureReason reaches its last two texts: there is no refusal and no TLS
// flag, and the result is SUCCESS, CONN_LOST, NO_CONN, or ERRNO with errno 0, ECONNRESET or EPIPE.
bool ClosedWithoutAWord(const LinkFailure& failure)
{
    if (failure.refusal >= 0 || failure.hostNameMismatch || failure.certificateUnverified)
        return false;
    switch (failure.result) {
    case MOSQ_ERR_SUCCESS:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return true;
    case MOSQ_ERR_ERRNO:
        return failure.error == 0 || failure.error == ECONNRESET || failure.error == EPIPE;
    default:
        return false;
    }
}

void MosquittoLink::InitialiseLibrary()
{
    // call_once lets concurrent first calls still run mosquitto_lib_init only once.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::unique_ptr<MosquittoLink> MosquittoLink::Make(
    const MosquittoLinkOptions& options, Events events, QString& whyNot)
{
    // Clean session is off, so the broker keeps this client id's session, including its
    // subscriptions and unacknowledged QoS 1 messages, from one connection to the next.
    mosquitto* client = mosquitto_new(options.clientId.constData(), false, nullptr);
    if (!client) {
        whyNot = QStringLiteral("nedostatek paměti pro spojení s brokerem");
        return nullptr;
    }
    // Owned at once, so that every way out below destroys the client.
    std::unique_ptr<MosquittoLink> link(
        new MosquittoLink(client, options.keepAliveSeconds, std::move(events)));
    // The static callbacks get the link back through this pointer. The link lives on the heap, so
    // the pointer stays valid when the unique_ptr is moved to the caller.
    mosquitto_user_data_set(client, link.get());
    // Protocol 3.1.1 is pinned here, which is why refusal code 1 is worded as the broker lacking
    // MQTT 3.1.1.
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // In libmosquitto, an inFlight of 0 means no limit.
    mosquitto_max_inflight_messages_set(client, options.inFlight);
    mosquitto_connect_callback_set(client, &MosquittoLink::OnConnect);
    mosquitto_publish_callback_set(client, &MosquittoLink::OnPublish);
    mosquitto_message_callback_set(client, &MosquittoLink::OnMessage);
    mosquitto_log_callback_set(client, &MosquittoLink::OnLog);
    // The will travels in the CONNECT packet, so it must be set here, before Connect.
    mosquitto_will_set(client, options.will.topic.constData(),
        static_cast<int>(options.will.payload.size()), options.will.payload.constData(), kQos,
        options.will.retained);
    // A password is sent only together with a user name. An empty password is passed as nullptr,
    // so none is sent.
    if (!options.user.isEmpty())
        mosquitto_username_pw_set(client, options.user.constData(),
            options.password.isEmpty() ? nullptr : options.password.constData());
    if (options.tls) {
        // The broker's certificate and its host name are always verified; there is no way to
        // turn that off.
        int result = MOSQ_ERR_SUCCESS;
        if (!options.caFile.isEmpty()) {
            // encodeName gives the path in the file system's encoding rather than UTF-8.
            const QByteArray caFile = QFile::encodeName(options.caFile);
            result
                = mosquitto_tls_set(client, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        } else {
            result = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        // cert_reqs 1 asks for the broker's certificate to be verified; a null TLS version leaves
        // the library's default.
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_tls_opts_set(client, 1, nullptr, nullptr);
        // Returning nullptr destroys the link and, through it, the client.
        if (result != MOSQ_ERR_SUCCESS) {
            whyNot = options.caFile.isEmpty()
                ? QStringLiteral("nelze nastavit TLS pro spojení s brokerem")
                : QStringLiteral("certifikát autority %1 nelze načíst").arg(options.caFile);
            return nullptr;
        }
    }
    return link;
}

MosquittoLink::MosquittoLink(mosquitto* client, int keepAliveSeconds, Events events)
    : m_client(client)
    , m_keepAlive(keepAliveSeconds)
    , m_events(std::move(events))
{
}

MosquittoLink::~MosquittoLink()
{
    mosquitto_destroy(m_client);
}

bool MosquittoLink::Connect(const QString& host, int port)
{
    const QByteArray name = host.toUtf8();
    // errno is cleared first, so a nonzero value afterwards belongs to this call. Storing both the
    // result and errno lets an immediate failure, such as MOSQ_ERR_EAI for an unknown host, be
    // worded by LinkFailureReason like a failure found later in Loop.
    errno = 0;
    const int result = mosquitto_connect_async(m_client, name.constData(), port, m_keepAlive);
    m_failure.error = errno;
    m_failure.result = result;
    return result == MOSQ_ERR_SUCCESS;
}

bool MosquittoLink::Loop()
{
    errno = 0;
    // A timeout of 0 makes the call return at once when the socket has nothing to read or write.
    const int result = mosquitto_loop(m_client, 0, 1);
    if (result != MOSQ_ERR_SUCCESS) {
        m_failure.error = errno;
        m_failure.result = result;
        return false;
    }
    // A refusal arrives through OnConnect while mosquitto_loop itself succeeds. This check turns
    // it into false so the owner stops using the link.
    return m_failure.refusal < 0;
}

MosquittoLink::Sent MosquittoLink::Publish(const MqttMessage& message, int& mid)
{
    // mid stays -1 when the library assigns no id.
    mid = -1;
    const int result = mosquitto_publish(m_client, &mid, message.topic.constData(),
        static_cast<int>(message.payload.size()), message.payload.constData(), kQos,
        message.retained);
    // The first group of results depends on the message itself. Any other failure is taken as a
    // broken link, and the message may be tried again on a new link.
    switch (result) {
    case MOSQ_ERR_SUCCESS:
        return Sent::Handed;
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_OVERSIZE_PACKET:
        return Sent::Unsendable;
    default:
        return Sent::Broken;
    }
}

void MosquittoLink::Subscribe(const char* topic)
{
    // The result and the SUBACK are not tracked.
    mosquitto_subscribe(m_client, nullptr, topic, kQos);
}

bool MosquittoLink::Disconnect()
{
    return mosquitto_disconnect(m_client) == MOSQ_ERR_SUCCESS;
}

int MosquittoLink::Socket() const
{
    return mosquitto_socket(m_client);
}

bool MosquittoLink::WantWrite() const
{
    return mosquitto_want_write(m_client);
}

void MosquittoLink::OnConnect(mosquitto*, void* self, int result)
{
    auto* link = static_cast<MosquittoLink*>(self);
    // result is the CONNACK return code, where 0 means accepted. Anything else is only recorded
    // here; Loop then returns false.
    if (result != 0) {
        link->m_failure.refusal = result;
        return;
    }
    if (link->m_events.accepted)
        link->m_events.accepted();
}

void MosquittoLink::OnPublish(mosquitto*, void* self, int mid)
{
    auto* link = static_cast<MosquittoLink*>(self);
    // mid is the same id that Publish returned for the message.
    if (link->m_events.acknowledged)
        link->m_events.acknowledged(mid);
}

void MosquittoLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* link = static_cast<MosquittoLink*>(self);
    if (link->m_events.message)
        link->m_events.message(QByteArrayView(message->topic),
            QByteArrayView(static_cast<const char*>(message->payload), message->payloadlen),
            message->retain);
}

// libmosquitto's log is read only for why a TLS handshake failed and never printed: it is where
// the library's own host name check tells its verdict.
void MosquittoLink::OnLog(mosquitto*, void* self, int, const char* text)
{
    LinkFailure& failure = static_cast<MosquittoLink*>(self)->m_failure;
    const QByteArrayView line(text);
    // The flags are only ever set, never cleared, so they hold for the rest of the link's life.
    if (line.contains("host name verification failed"))
        failure.hostNameMismatch = true;
    else if (line.contains("certificate verify failed"))
        failure.certificateUnverified = true;
}

} // namespace hydravelon
