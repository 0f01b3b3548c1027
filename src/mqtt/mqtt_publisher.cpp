// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_publisher.h"

#include "link_waker.h"
#include "mosquitto_link.h"
#include "mqtt_messages.h"
#include "posted_call.h"
#include "reconnect_pace.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hydravelon
{

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 30;
// How many of the handed messages libmosquitto itself puts on the wire before a PUBACK; the rest
// of the window waits inside it. Brokers limit what one client may have in flight.
constexpr unsigned kLibraryInFlight = 100;
// A connection that has not been acknowledged by then is given up and tried again.
constexpr auto kConnectTimeout = 20s;
// How long the end waits for the broker to acknowledge "offline", at most; it is the last fifth
// of the end's wait when that is shorter.
constexpr auto kOfflineWait = 1s;
// While the end waits, a broker that is back is tried this often, whatever the pause was.
constexpr auto kEndRetry = 250ms;
// The thread aims to end this much before the end's bound, so that Finish() returns by the bound
// however the thread ends; and Finish() waits at least this long for it.
constexpr auto kJoinGrace = 100ms;
// The count alone is told at most this often: at ten readings a second it goes from 0 to 1 and
// back with each, which is no news worth waking the receivers for each time.
constexpr auto kCountInterval = 1000ms;
// The longest sleep: libmosquitto's keep-alive and retries want a call about once a second.
constexpr auto kLongestSleep = 1000ms;
constexpr std::size_t kBatch = 100;
// While everything has been handed and only the broker's acknowledgements are awaited, the socket
// is read when the next message wakes the thread anyway, or after this long: at ten readings a
// second one wake-up per reading hands the new one and takes the last one's PUBACK together.
constexpr auto kAcknowledgementLag = 200ms;
// Home Assistant says "online" here when it starts, and then wants the discovery configs again.
constexpr char kHomeAssistantStatus[] = "homeassistant/status";

} // namespace

class MqttPublisher::Worker : public std::enable_shared_from_this<MqttPublisher::Worker>
{
public:
    Worker(MqttPublisher* owner, MqttSettings settings, std::unique_ptr<DeliveryQueue> queue)
        : m_owner(owner)
        , m_settings(std::move(settings))
        , m_clientId(ClientIdOf(m_settings.topicPrefix))
        , m_statusTopic((m_settings.topicPrefix + QStringLiteral("/status")).toUtf8())
        , m_brokers(
              m_settings.brokers.isEmpty() ? QList { m_settings.endpoint } : m_settings.brokers)
        , m_hostPort(m_brokers.front().HostPort())
        , m_queue(queue ? std::move(queue) : std::make_unique<MessageQueue>(kQueueCapacity))
        , m_readings(m_queue->LastReadingNumber())
        , m_queued(m_queue->Count())
        , m_dropped(m_queue->Dropped())
        , m_diskFailing(m_queue->DiskFailing())
    {
    }

    void Start()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_started || m_finished)
                return;
            m_started = true;
        }
        MosquittoLink::InitialiseLibrary();
        m_thread = std::thread([self = shared_from_this()] {
            self->Run();
            std::lock_guard lock(self->m_mutex);
            self->m_runEnded = true;
            self->m_ended.notify_all();
        });
    }

    void Publish(MqttMessage message)
    {
        Receive([&message](std::uint64_t&) { return Incoming { std::move(message), 0 }; });
    }

    void PublishReading(const std::function<MqttMessage(std::uint64_t)>& make)
    {
        Receive([&make](std::uint64_t& readings) {
            const std::uint64_t reading = ++readings;
            return Incoming { make(reading), reading };
        });
    }

    void SetAnnouncements(QList<MqttMessage> announcements)
    {
        {
            std::lock_guard lock(m_mutex);
            m_announcements = std::move(announcements);
            m_announcementsChanged = true;
        }
        Wake();
    }

    std::int64_t Finish(std::chrono::milliseconds drain)
    {
        const auto now = Clock::now();
        const auto bound = std::max(now + drain, now + kJoinGrace);
        {
            std::lock_guard lock(m_mutex);
            if (!m_finishing) {
                m_finishing = true;
                const Clock::duration wait = drain;
                m_drainDeadline = now + wait - std::min<Clock::duration>(kJoinGrace, wait / 10);
                m_queueDeadline
                    = m_drainDeadline - std::min<Clock::duration>(kOfflineWait, wait / 5);
            }
        }
        Wake();
        if (m_thread.joinable()) {
            std::unique_lock lock(m_mutex);
            const bool ended = m_ended.wait_until(lock, bound, [this] { return m_runEnded; });
            lock.unlock();
            // A thread still inside a call that does not return (a name lookup that hangs) ends
            // by itself once it does; it owns the worker with it and tells nobody anymore.
            if (ended)
                m_thread.join();
            else
                m_thread.detach();
        }
        std::lock_guard queueLock(m_queueMutex);
        std::lock_guard lock(m_mutex);
        if (!m_finished)
            m_queue->Close();
        m_finished = true;
        m_ownerGone = true;
        return m_queue->Count();
    }

    MqttLinkState State() const
    {
        std::lock_guard lock(m_mutex);
        return StateLocked();
    }

    const MqttSettings& Settings() const { return m_settings; }

private:
    struct Handed {
        std::uint64_t number = 0;
        QByteArray topic;
        int mid = 0;
        bool acknowledged = false;
    };

    // What one connection found out through the link's events.
    struct Attempt {
        Clock::time_point started;
        bool acknowledged = false; // CONNACK with success
        bool offlineAcknowledged = false;
        int offlineMid = -1;
    };

    // A message published, with its reading's number (0 for none).
    struct Incoming {
        MqttMessage message;
        std::uint64_t reading = 0;
    };

    MqttLinkState StateLocked() const
    {
        return { m_connected, m_reason, m_queued, m_dropped, m_broker, m_diskFailing };
    }

    // Appends what `make` makes of the last reading's number to the queue at once: a spool has
    // it in its segment (the page cache, which a kill leaves) before the caller goes on. The
    // queue's lock is never held while a disk syncs (SyncDue()), so that only the write's own
    // time is the caller's.
    template <typename Make> void Receive(Make make)
    {
        {
            std::lock_guard queueLock(m_queueMutex);
            Incoming incoming;
            {
                std::lock_guard lock(m_mutex);
                if (m_finished)
                    return;
                incoming = make(m_readings);
            }
            m_queue->Append(std::move(incoming.message), incoming.reading, Clock::now());
            Tell();
        }
        Wake();
    }

    // Syncs what is due without holding the queue's lock; returns when the next sync is due.
    Clock::time_point SyncDue()
    {
        std::optional<SyncJob> job;
        {
            std::lock_guard queueLock(m_queueMutex);
            job = m_queue->BeginSync(Clock::now());
        }
        if (job) {
            m_queue->RunSync(*job);
            std::lock_guard queueLock(m_queueMutex);
            m_queue->EndSync(*job);
        }
        std::lock_guard queueLock(m_queueMutex);
        return m_queue->Sync(Clock::now());
    }

    // With m_queueMutex held: the queue's figures for State().
    void Tell()
    {
        const std::int64_t queued = m_queue->Count();
        const std::int64_t dropped = m_queue->Dropped();
        const bool diskFailing = m_queue->DiskFailing();
        std::lock_guard lock(m_mutex);
        m_queued = queued;
        m_dropped = dropped;
        m_diskFailing = diskFailing;
    }

    void Wake()
    {
        if (!m_wakePending.exchange(true))
            m_waker.Wake();
    }

    void Run()
    {
        auto nextAttempt = Clock::now();
        for (;;) {
            m_wakePending = false;
            bool finishing = false;
            bool drained = false;
            Clock::time_point deadline;
            const Clock::time_point syncDue = SyncDue();
            {
                std::lock_guard queueLock(m_queueMutex);
                drained = m_queue->Empty();
                std::lock_guard lock(m_mutex);
                finishing = m_finishing;
                deadline = m_queueDeadline;
            }
            const auto now = Clock::now();
            if (finishing && (drained || now >= deadline))
                break;
            // The end uses its wait: a broker that came back is tried at once, not after the pause.
            if (finishing)
                nextAttempt = std::min(nextAttempt, now + kEndRetry);
            if (!m_client && now >= nextAttempt && !Connect()) {
                nextAttempt = Clock::now() + m_pace.Failed();
                NextBroker();
            }
            if (m_client) {
                const bool allHanded = m_attempt.acknowledged && HandMessages();
                auto sleep = kLongestSleep;
                if (finishing)
                    sleep = std::min(sleep, Until(deadline));
                sleep = std::min({ sleep, EmitState(), Until(syncDue) });
                // Only PUBACKs to come, every handed message on the wire and nothing to write:
                // they are read on the next wake-up. The end and a backlog being sent read them
                // at once, to keep the window moving.
                if (allHanded && !finishing && !m_handed.empty()
                    && m_handed.size() < kLibraryInFlight && !m_client->WantWrite())
                    m_waker.Wait(
                        -1, false, std::min<std::chrono::milliseconds>(sleep, kAcknowledgementLag));
                else
                    m_waker.Wait(m_client->Socket(), m_client->WantWrite(), sleep);
                const bool wasAcknowledged = m_attempt.acknowledged;
                const bool holds = m_client->Loop();
                const bool taken = !wasAcknowledged && m_attempt.acknowledged;
                if (taken)
                    m_pace.Connected(Clock::now());
                if (!holds) {
                    if (m_attempt.acknowledged) {
                        const auto pause = m_pace.Lost(Clock::now());
                        const QString refused = RefusedTopicReason();
                        Drop(!refused.isEmpty()      ? refused
                                : m_pace.TakenOver() ? TakenOverReason(pause)
                                                     : FailureReason());
                        nextAttempt = Clock::now() + pause;
                    } else {
                        const QString refused = RefusedWillReason();
                        Drop(refused.isEmpty() ? FailureReason() : refused);
                        nextAttempt = Clock::now() + m_pace.Failed();
                    }
                    NextBroker();
                } else if (taken) {
                    m_unansweredCloses = 0;
                    Connected();
                } else if (!m_attempt.acknowledged
                    && Clock::now() - m_attempt.started > kConnectTimeout) {
                    Drop(QStringLiteral("broker %1 neodpovídá").arg(m_hostPort));
                    nextAttempt = Clock::now() + m_pace.Failed();
                    NextBroker();
                }
            } else {
                auto sleep = Until(nextAttempt);
                if (finishing)
                    sleep = std::min(sleep, Until(deadline));
                sleep = std::min({ sleep, kLongestSleep, EmitState(), Until(syncDue) });
                m_waker.Wait(-1, false, sleep);
            }
        }
        End();
    }

    static std::chrono::milliseconds Until(Clock::time_point when)
    {
        if (when == Clock::time_point::max())
            return kLongestSleep;
        return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()));
    }

    // After a failure or a loss, the next of several brokers is tried, in turn; what it did not
    // acknowledge is handed again there.
    void NextBroker()
    {
        if (m_brokers.size() < 2)
            return;
        m_current = (m_current + 1) % static_cast<std::size_t>(m_brokers.size());
        m_hostPort = m_brokers[static_cast<qsizetype>(m_current)].HostPort();
        std::lock_guard lock(m_mutex);
        m_broker = m_hostPort;
        m_stateUrgent = true;
    }

    // A broker that ends the connection each time at the same message cannot take its topic
    // (NATS refuses a "." or a space in a topic level that way): said with the topic, not as a
    // mere loss of the connection. The status "online" and the announcements go out first on
    // each connection, so one of them not acknowledged is the oldest message.
    QString RefusedTopicReason()
    {
        LostAt at;
        if (!m_announced.empty())
            at.topic = m_announced.begin()->second;
        else if (!m_handed.empty())
            at = { m_handed.front().topic, m_handed.front().number };
        else {
            m_lostAt.reset();
            return {};
        }
        if (at != m_lostAt) {
            m_lostAt = at;
            m_lossesAtIt = 0;
        }
        if (++m_lossesAtIt < 2)
            return {};
        return u"broker " + m_hostPort + u" opakovaně ukončil spojení u zprávy s tématem „"
            + QString::fromUtf8(at.topic) + u"“: téma nejspíš nepřijímá";
    }

    // A broker that ends each connection before accepting it, without a word, may not take the
    // topic of the last will, which comes with the connection's request (NATS refuses a space or
    // a "." that way): said with the topic after the second time.
    QString RefusedWillReason()
    {
        if (!ClosedWithoutAWord(m_client->Failure())) {
            m_unansweredCloses = 0;
            return {};
        }
        if (++m_unansweredCloses < 2)
            return {};
        return u"broker " + m_hostPort
            + u" opakovaně ukončil spojení, aniž je přijal: téma poslední vůle „"
            + QString::fromUtf8(m_statusTopic)
            + u"“ nejspíš nepřijímá (nebo na adrese není broker MQTT bez TLS)";
    }

    QString TakenOverReason(std::chrono::milliseconds pause) const
    {
        return u"broker " + m_hostPort
            + u" opakovaně ukončil spojení hned po jeho navázání: identifikátor klienta „"
            + QString::fromLatin1(m_clientId)
            + u"“ nejspíš používá i jiný klient (se stejným začátkem témat „"
            + m_settings.topicPrefix + u"“); další pokus za "
            + QString::number(std::chrono::ceil<std::chrono::seconds>(pause).count()) + u" s";
    }

    // Makes a new client and starts connecting it; false when that failed at once.
    bool Connect()
    {
        m_attempt = Attempt { Clock::now() };
        const MqttEndpoint& broker = m_brokers[static_cast<qsizetype>(m_current)];
        MosquittoLinkOptions options;
        options.clientId = m_clientId;
        options.will = { m_statusTopic, QByteArrayLiteral("offline"), true };
        options.user = m_settings.user.toUtf8();
        options.password = m_settings.password;
        options.tls = broker.tls;
        options.caFile = m_settings.caFile;
        options.inFlight = kLibraryInFlight;
        options.keepAliveSeconds = kKeepAliveSeconds;
        MosquittoLink::Events events;
        events.accepted = [this] { m_attempt.acknowledged = true; };
        events.acknowledged = [this](int mid) { Acknowledged(mid); };
        // A retained "online" is an old one the broker kept, not Home Assistant starting now.
        events.message = [this](QByteArrayView topic, QByteArrayView payload, bool retained) {
            if (!retained && topic == kHomeAssistantStatus && payload == "online")
                m_homeAssistantBack = true;
        };
        QString whyNot;
        m_client = MosquittoLink::Make(options, std::move(events), whyNot);
        if (!m_client) {
            Drop(whyNot);
            return false;
        }
        if (!m_client->Connect(broker.host, broker.port)) {
            Drop(FailureReason());
            return false;
        }
        return true;
    }

    void Connected()
    {
        static constexpr char online[] = "online";
        Announce({ m_statusTopic, QByteArray(online), true });
        if (m_settings.discovery)
            m_client->Subscribe(kHomeAssistantStatus);
        m_homeAssistantBack = false;
        m_sentAnnouncements.clear();
        AnnounceChanges(true);
        SetState(true, QString());
    }

    // Sends the announcements this connection has not sent yet as they stand: a new status of
    // the port goes out alone, not with the discovery configs again.
    void AnnounceChanges(bool connecting = false)
    {
        QList<MqttMessage> announcements;
        {
            std::lock_guard lock(m_mutex);
            if (!m_announcementsChanged && !connecting)
                return;
            announcements = m_announcements;
            m_announcementsChanged = false;
        }
        for (const MqttMessage& message : announcements)
            if (!m_sentAnnouncements.contains(message))
                Announce(message);
        m_sentAnnouncements = std::move(announcements);
    }

    // Publishes a message outside the queue: it is sent again on every connection anyway.
    int Announce(const MqttMessage& message)
    {
        int mid = -1;
        if (m_client->Publish(message, mid) == MosquittoLink::Sent::Handed)
            m_announced.emplace(mid, message.topic);
        return mid;
    }

    // Whether everything that waited was handed (rather than the window being full or the
    // connection breaking).
    bool HandMessages()
    {
        // Announcements changed while connected go out at once, ahead of what waits; all of
        // them again when Home Assistant has started anew and knows none.
        if (m_homeAssistantBack) {
            m_homeAssistantBack = false;
            m_sentAnnouncements.clear();
            AnnounceChanges(true);
        }
        AnnounceChanges();

        while (static_cast<std::int64_t>(m_handed.size()) < kWindow) {
            std::vector<QueuedMessage> batch;
            {
                std::lock_guard lock(m_queueMutex);
                batch = m_queue->Hand(std::min(kBatch,
                    static_cast<std::size_t>(
                        kWindow - static_cast<std::int64_t>(m_handed.size()))));
            }
            if (batch.empty())
                return true;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const MqttMessage& message = batch[i].message;
                int mid = -1;
                const MosquittoLink::Sent sent = m_client->Publish(message, mid);
                if (sent == MosquittoLink::Sent::Handed) {
                    m_mids.emplace(mid, m_nextSequence);
                    if (m_handed.empty())
                        m_firstSequence = m_nextSequence;
                    ++m_nextSequence;
                    m_handed.push_back({ batch[i].number, message.topic, mid, false });
                    continue;
                }
                if (sent == MosquittoLink::Sent::Unsendable) {
                    // No broker will ever take it: let it go rather than hold up the rest.
                    std::lock_guard lock(m_queueMutex);
                    m_queue->LetGo(batch[i].number);
                    Tell();
                    continue;
                }
                // The connection broke: what was not handed goes back to the front, in order.
                std::lock_guard lock(m_queueMutex);
                m_queue->ReturnLast(batch.size() - i);
                return false;
            }
        }
        return false;
    }

    void Acknowledged(int mid)
    {
        if (mid == m_attempt.offlineMid)
            m_attempt.offlineAcknowledged = true;
        if (m_announced.erase(mid) > 0)
            return;
        const auto found = m_mids.find(mid);
        if (found == m_mids.end())
            return;
        m_handed[static_cast<std::size_t>(found->second - m_firstSequence)].acknowledged = true;
        m_mids.erase(found);
        std::optional<std::uint64_t> done;
        while (!m_handed.empty() && m_handed.front().acknowledged) {
            done = m_handed.front().number;
            m_handed.pop_front();
            ++m_firstSequence;
        }
        if (done) {
            std::lock_guard lock(m_queueMutex);
            m_queue->AcknowledgedUpTo(*done);
            Tell();
        }
    }

    // Throws away the client and all it held; every message handed to it and not acknowledged
    // goes back to the front of the queue, to be handed again on the next connection.
    void Drop(const QString& reason)
    {
        m_client.reset();
        m_mids.clear();
        m_announced.clear();
        m_sentAnnouncements.clear();
        m_handed.clear();
        {
            std::lock_guard lock(m_queueMutex);
            m_queue->ReturnAll();
        }
        SetState(false, reason);
    }

    QString FailureReason() const
    {
        return LinkFailureReason(m_client->Failure(), m_attempt.acknowledged,
            m_brokers[static_cast<qsizetype>(m_current)].host, m_hostPort,
            !m_settings.user.isEmpty());
    }

    void SetState(bool connected, const QString& reason)
    {
        std::lock_guard lock(m_mutex);
        if (m_connected == connected && m_reason == reason)
            return;
        m_connected = connected;
        m_reason = reason;
        m_stateUrgent = true;
    }

    // Tells a changed state at once when the link changed, and a changed count alone at most
    // every kCountInterval; returns how long to sleep before looking again.
    std::chrono::milliseconds EmitState()
    {
        std::lock_guard lock(m_mutex);
        const MqttLinkState state = StateLocked();
        if (state == m_emitted || m_ownerGone)
            return kLongestSleep;
        const auto now = Clock::now();
        if (!m_stateUrgent && now - m_emittedAt < kCountInterval)
            return std::chrono::ceil<std::chrono::milliseconds>(m_emittedAt + kCountInterval - now);
        m_emitted = state;
        m_emittedAt = now;
        m_stateUrgent = false;
        // Posted, so that receivers run on the publisher's thread; a publisher deleted meanwhile
        // takes the posted call with it. Posted under the lock: Finish() marks the owner gone
        // under it, and the owner may be deleted right after.
        MqttPublisher* owner = m_owner;
        PostCall(owner, [owner, state] { Q_EMIT owner->stateChanged(state); });
        return kLongestSleep;
    }

    // The orderly end: "offline" retained, acknowledged or its time up, then a DISCONNECT so
    // that the broker does not send the will as well; all within the end's bound, with one try
    // at writing each even when no time is left.
    void End()
    {
        if (m_client && m_attempt.acknowledged) {
            Clock::time_point bound;
            {
                std::lock_guard lock(m_mutex);
                bound = m_drainDeadline;
            }
            // The last status of the port, told as the session ended, goes before "offline".
            AnnounceChanges();
            m_attempt.offlineMid = Announce({ m_statusTopic, QByteArrayLiteral("offline"), true });
            const auto until = std::min(Clock::now() + kOfflineWait, bound);
            do {
                m_waker.Wait(m_client->Socket(), m_client->WantWrite(), Until(until));
                if (!m_client->Loop())
                    break;
            } while (m_attempt.offlineMid >= 0 && !m_attempt.offlineAcknowledged
                && Clock::now() < until);
            if (m_client->Disconnect()) {
                do {
                    m_waker.Wait(m_client->Socket(), true, std::min(100ms, Until(bound)));
                    if (!m_client->Loop())
                        break;
                } while (m_client->WantWrite() && Clock::now() < bound);
            }
        }
        Drop(QString());
        EmitState();
    }

    MqttPublisher* const m_owner;
    const MqttSettings m_settings;
    const QByteArray m_clientId;
    const QByteArray m_statusTopic;
    const QList<MqttEndpoint> m_brokers;
    std::size_t m_current = 0; // of m_brokers, the one in use or being tried
    QString m_hostPort; // of the one in use
    LinkWaker m_waker;
    std::atomic<bool> m_wakePending { false };
    std::thread m_thread;

    // The queue: the worker's, and Finish()'s once the worker ended or was left. Taken before
    // m_mutex when both are.
    std::mutex m_queueMutex;
    const std::unique_ptr<DeliveryQueue> m_queue;

    // Shared with the caller's thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_runEnded = false;
    bool m_ownerGone = false; // Finish() returned: nothing is told to the owner anymore
    std::uint64_t m_readings; // the last reading's number
    // The queue's figures as last told.
    std::int64_t m_queued;
    std::int64_t m_dropped;
    bool m_diskFailing;
    QList<MqttMessage> m_announcements;
    bool m_announcementsChanged = false;
    bool m_connected = false;
    QString m_reason;
    QString m_broker; // host:port of the broker in use, once another than the first
    bool m_stateUrgent = false;
    MqttLinkState m_emitted;
    Clock::time_point m_emittedAt;
    bool m_started = false;
    bool m_finishing = false;
    bool m_finished = false;
    Clock::time_point m_drainDeadline; // when the thread ends, a little before Finish() returns
    Clock::time_point m_queueDeadline; // when the end stops sending what waits

    // The worker's own.
    std::unique_ptr<MosquittoLink> m_client;
    Attempt m_attempt;
    ReconnectPace m_pace { std::random_device {}() };
    std::deque<Handed> m_handed; // in the order handed, oldest first
    std::unordered_map<int, std::uint64_t> m_mids; // mid -> sequence number of a handed message
    // Mids of "online", "offline" and the announcements not acknowledged yet, with their topics;
    // the first is the oldest (mids count up from 1 on each new client).
    std::map<int, QByteArray> m_announced;
    QList<MqttMessage> m_sentAnnouncements; // on this connection, by the worker
    bool m_homeAssistantBack = false; // it said "online": the announcements go out again
    // The oldest message not acknowledged when the last connection was lost: an announcement's
    // topic (number 0), or a handed message's number with its topic.
    struct LostAt {
        QByteArray topic;
        std::uint64_t number = 0;
        bool operator==(const LostAt&) const = default;
    };
    std::optional<LostAt> m_lostAt;
    int m_lossesAtIt = 0; // connections lost in a row with it oldest
    int m_unansweredCloses = 0; // connections in a row ended by the broker before accepting them
    std::uint64_t m_firstSequence = 0; // of m_handed.front()
    std::uint64_t m_nextSequence = 0;
};

MqttPublisher::MqttPublisher(
    MqttSettings settings, std::unique_ptr<DeliveryQueue> queue, QObject* parent)
    : QObject(parent)
    , m_worker(std::make_shared<Worker>(this, std::move(settings), std::move(queue)))
{
    qRegisterMetaType<MqttLinkState>();
}

MqttPublisher::~MqttPublisher()
{
    m_worker->Finish(std::chrono::milliseconds(0));
}

void MqttPublisher::Start()
{
    m_worker->Start();
}

void MqttPublisher::Publish(MqttMessage message)
{
    m_worker->Publish(std::move(message));
}

void MqttPublisher::PublishReading(const std::function<MqttMessage(std::uint64_t)>& make)
{
    m_worker->PublishReading(make);
}

void MqttPublisher::SetAnnouncements(QList<MqttMessage> announcements)
{
    m_worker->SetAnnouncements(std::move(announcements));
}

std::int64_t MqttPublisher::Finish(std::chrono::milliseconds drain)
{
    return m_worker->Finish(drain);
}

MqttLinkState MqttPublisher::State() const
{
    return m_worker->State();
}

const MqttSettings& MqttPublisher::Settings() const
{
    return m_worker->Settings();
}

} // namespace hydravelon
