// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher against a real mosquitto that each test starts on 127.0.0.1 at a free port.
#include "broker_system.h"
#include "message_queue.h"
#include "mosquitto_broker.h"
#include "mqtt_messages.h"
#include "mqtt_options.h"
#include "mqtt_publisher.h"
#include "session_options.h"
#include "wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;
using testing::MosquittoAvailable;
using testing::MosquittoBroker;
using testing::MqttSubscriber;

// Generous: two cores shared by several builds, and a broker restart takes its seconds.
constexpr int kArrival = 60000;

MqttSettings SettingsFor(std::uint16_t port, const QString& prefix)
{
    MqttSettings settings;
    settings.endpoint.host = QStringLiteral("127.0.0.1");
    settings.endpoint.port = port;
    settings.topicPrefix = prefix;
    return settings;
}

MqttMessage Reading(const QByteArray& topic, std::int64_t number)
{
    return { topic, QByteArray::number(number), false };
}

std::int64_t FirstArrivalsInOrder(const QList<QByteArray>& payloads, std::int64_t first,
    std::int64_t count, std::int64_t& duplicates)
{
    // Each number arrives at least once, and numbers arrive first in the order they were sent.
    std::set<std::int64_t> seen;
    std::int64_t expected = first;
    duplicates = 0;
    for (const QByteArray& payload : payloads) {
        const std::int64_t number = payload.toLongLong();
        if (!seen.insert(number).second) {
            ++duplicates;
            continue;
        }
        if (number != expected)
            return expected;
        ++expected;
    }
    return expected == first + count ? -1 : expected;
}

class MqttPublisherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!MosquittoAvailable())
            GTEST_SKIP() << "mosquitto is not installed";
    }
};

bool WaitForState(const MqttPublisher& publisher,
    const std::function<bool(const MqttLinkState&)>& done, int milliseconds = kArrival)
{
    return hydravelon::testing::WaitFor([&] { return done(publisher.State()); }, milliseconds);
}

// A queue on disk as the publisher sees it, kept in memory: its first sync stalls until let go
// (or 10 s), as on a busy SD card, and it tells which threads synced it.
class StallingDiskQueue final : public DeliveryQueue
{
public:
    std::uint64_t TakeReadingNumber() override { return m_queue.TakeReadingNumber(); }
    std::uint64_t LastReadingNumber() const override { return m_queue.LastReadingNumber(); }
    void Append(MqttMessage message, std::uint64_t reading, Clock::time_point now) override
    {
        m_queue.Append(std::move(message), reading, now);
    }
    std::vector<QueuedMessage> Hand(std::size_t most) override { return m_queue.Hand(most); }
    void AcknowledgedUpTo(std::uint64_t number) override { m_queue.AcknowledgedUpTo(number); }
    void ReturnLast(std::size_t count) override { m_queue.ReturnLast(count); }
    void ReturnAll() override { m_queue.ReturnAll(); }
    void LetGo(std::uint64_t number) override { m_queue.LetGo(number); }
    Clock::time_point Sync(Clock::time_point) override { return Clock::time_point::max(); }
    std::optional<SyncJob> BeginSync(Clock::time_point) override
    {
        if (m_begun)
            return std::nullopt;
        m_begun = true;
        return SyncJob {};
    }
    void RunSync(SyncJob&) const override
    {
        std::unique_lock lock(m_mutex);
        m_syncing = true;
        m_threads.insert(std::this_thread::get_id());
        m_changed.notify_all();
        m_changed.wait_for(lock, 10s, [this] { return m_release; });
    }
    std::int64_t Count() const override { return m_queue.Count(); }
    std::int64_t Dropped() const override { return m_queue.Dropped(); }

    bool WaitUntilSyncing()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [this] { return m_syncing; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }
    std::set<std::thread::id> Threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::vector<QueuedMessage> Waiting() { return m_queue.Hand(100); }

private:
    MessageQueue m_queue { 1000 };
    bool m_begun = false;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_syncing = false;
    bool m_release = false;
    mutable std::set<std::thread::id> m_threads;
};

// A spool's syncs run on the publisher's thread without its queue's lock: a disk that stalls
// never holds up the caller (the window's event loop), and what is published is in the queue at
// once, in order, the readings numbered as they were published.
TEST(MqttPublisherQueue, ADiskThatStallsNeverHoldsUpTheCaller)
{
    auto owned = std::make_unique<StallingDiskQueue>();
    StallingDiskQueue& queue = *owned;
    // Nobody listens there: the publisher only keeps trying.
    MqttPublisher publisher(SettingsFor(1, QStringLiteral("plant/com3")), std::move(owned));
    publisher.Start();
    ASSERT_TRUE(queue.WaitUntilSyncing());
    QElapsedTimer timer;
    timer.start();
    publisher.Publish({ "plant/com3/alarm", "first", false });
    for (int i = 0; i < 3; ++i)
        publisher.PublishReading([](std::uint64_t number) {
            return MqttMessage { "plant/com3/reading", QByteArray::number(number), false };
        });
    publisher.Publish({ "plant/com3/alarm", "last", false });
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(publisher.State().waiting, 5);
    queue.Release();
    publisher.Finish(0ms);
    EXPECT_FALSE(queue.Threads().contains(std::this_thread::get_id()));
    std::vector<QByteArray> payloads;
    for (const QueuedMessage& each : queue.Waiting())
        payloads.push_back(each.message.payload);
    EXPECT_EQ(payloads, (std::vector<QByteArray> { "first", "1", "2", "3", "last" }));
}

TEST_F(MqttPublisherTest, DeliversInOrderBetweenOnlineAndOffline)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"));
    ASSERT_TRUE(subscriber.Start());

    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com1")));
    QList<MqttLinkState> told;
    bool toldOnItsThread = true;
    QObject::connect(
        &publisher, &MqttPublisher::stateChanged, &publisher, [&](const MqttLinkState& state) {
            told.append(state);
            toldOnItsThread = toldOnItsThread && QThread::currentThread() == publisher.thread();
        });
    publisher.SetAnnouncements({ { "homeassistant/sensor/x/config", "{\"a\": 1}", true },
        { "plant/com1/port", "COM OK", true } });
    constexpr int kCount = 2000;
    for (int number = 0; number < kCount; ++number)
        publisher.Publish(Reading("plant/com1/reading", number));
    publisher.Start();

    ASSERT_TRUE(subscriber.WaitForCount("plant/com1/reading", kCount, kArrival));
    QList<QByteArray> expected;
    for (int number = 0; number < kCount; ++number)
        expected.append(QByteArray::number(number));
    EXPECT_EQ(subscriber.PayloadsOn("plant/com1/reading"), expected);
    // "online" and the announcements come first, then what waited.
    const QList<MqttSubscriber::Message> arrived = subscriber.Messages();
    const auto firstReading
        = std::find_if(arrived.begin(), arrived.end(), [](const MqttSubscriber::Message& message) {
              return message.first == "plant/com1/reading";
          });
    const QList<MqttSubscriber::Message> before(arrived.begin(), firstReading);
    EXPECT_TRUE(before.contains(MqttSubscriber::Message("plant/com1/status", "online")));
    EXPECT_TRUE(
        before.contains(MqttSubscriber::Message("homeassistant/sensor/x/config", "{\"a\": 1}")));
    EXPECT_TRUE(before.contains(MqttSubscriber::Message("plant/com1/port", "COM OK")));

    // A subscriber that comes later finds "online" kept by the broker.
    MqttSubscriber late(broker, QStringLiteral("late"), QStringLiteral("plant/com1/status"));
    ASSERT_TRUE(late.Start());
    EXPECT_TRUE(late.WaitForCount("plant/com1/status", 1, kArrival));
    EXPECT_EQ(late.PayloadsOn("plant/com1/status").value(0), "online");

    EXPECT_TRUE(WaitForState(publisher,
        [](const MqttLinkState& state) { return state.connected && state.waiting == 0; }));
    EXPECT_TRUE(hydravelon::testing::WaitFor(
        [&] { return !told.isEmpty() && told.last() == publisher.State(); }));
    EXPECT_TRUE(toldOnItsThread);
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
        [](const MqttLinkState& state) { return state.connected && state.reason.isEmpty(); }));

    EXPECT_EQ(publisher.Finish(10s), 0);
    EXPECT_FALSE(publisher.State().connected);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const QList<MqttSubscriber::Message>& messages) {
            return !messages.isEmpty()
                && messages.last() == MqttSubscriber::Message("plant/com1/status", "offline");
        },
        kArrival));
    // "offline" is kept too, and a message after the end goes nowhere.
    publisher.Publish(Reading("plant/com1/reading", kCount));
    MqttSubscriber afterwards(broker, QStringLiteral("afterwards"), QStringLiteral("plant/#"));
    ASSERT_TRUE(afterwards.Start());
    EXPECT_TRUE(afterwards.WaitForCount("plant/com1/status", 1, kArrival));
    EXPECT_EQ(afterwards.PayloadsOn("plant/com1/status"), QList<QByteArray> { "offline" });
    EXPECT_EQ(afterwards.PayloadsOn("plant/com1/port"), QList<QByteArray> { "COM OK" });
    EXPECT_TRUE(afterwards.PayloadsOn("plant/com1/reading").isEmpty());
}

// How the broker goes away while messages are on their way to it.
enum class BrokerEnd { Killed, Stopped };

class MqttBrokerGoneTest : public MqttPublisherTest, public ::testing::WithParamInterface<BrokerEnd>
{
};

TEST_P(MqttBrokerGoneTest, EveryMessageArrivesInOrderWhenTheBrokerIsBack)
{
    const bool killed = GetParam() == BrokerEnd::Killed;
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"));
    ASSERT_TRUE(subscriber.Start());
    if (killed) {
        // The broker saves the subscriber's session only now and then; an orderly restart
        // saves it for sure, so that it outlives the SIGKILL below.
        broker.Stop();
        ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
        ASSERT_TRUE(subscriber.WaitUntilReceiving());
    }
    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com2")));
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));

    // Readings go on at a steady pace while the broker goes away and comes back.
    std::int64_t sent = 0;
    const auto publishFor = [&](std::chrono::milliseconds duration) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < duration.count()) {
            for (int burst = 0; burst < 10; ++burst)
                publisher.Publish(Reading("plant/com2/reading", sent++));
            QThread::msleep(5);
        }
    };
    const auto distinctArrived = [](const QList<MqttSubscriber::Message>& messages) {
        std::set<QByteArray> distinct;
        for (const auto& message : messages)
            if (message.first == "plant/com2/reading")
                distinct.insert(message.second);
        return static_cast<std::int64_t>(distinct.size());
    };
    publishFor(1500ms);
    if (killed) {
        // A SIGKILL loses what the broker acknowledged and had not yet passed on; that is the
        // broker's loss, so the test lets it pass everything on first. Then, frozen, it takes
        // readings without acknowledging them, and it is killed with them in flight.
        ASSERT_TRUE(subscriber.WaitFor(
            [&](const auto& messages) { return distinctArrived(messages) >= sent; }, kArrival));
        broker.Freeze();
        for (int burst = 0; burst < 2000; ++burst)
            publisher.Publish(Reading("plant/com2/reading", sent++));
        publishFor(1000ms);
        EXPECT_GT(publisher.State().waiting, 2000);
        broker.Kill();
    } else {
        // Ended in the middle of a burst, so that some are on the wire.
        for (int burst = 0; burst < 2000; ++burst)
            publisher.Publish(Reading("plant/com2/reading", sent++));
        broker.Stop();
    }
    publishFor(3000ms);
    const MqttLinkState away = publisher.State();
    EXPECT_FALSE(away.connected);
    EXPECT_TRUE(away.reason == QStringLiteral("spojení s brokerem se přerušilo")
        || away.reason.startsWith(QStringLiteral("broker nepřijímá spojení")))
        << away.reason.toStdString();
    EXPECT_GT(away.waiting, 0);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    publishFor(1000ms);

    EXPECT_TRUE(subscriber.WaitFor(
        [&](const auto& messages) { return distinctArrived(messages) >= sent; }, kArrival * 2));
    std::int64_t duplicates = 0;
    EXPECT_EQ(
        FirstArrivalsInOrder(subscriber.PayloadsOn("plant/com2/reading"), 0, sent, duplicates), -1)
        << "sent " << sent;
    std::cout << "sent " << sent << ", arrived twice " << duplicates << '\n';
    EXPECT_TRUE(WaitForState(publisher, [](const MqttLinkState& state) {
        return state.connected && state.waiting == 0 && state.dropped == 0;
    }));
}

INSTANTIATE_TEST_SUITE_P(Publisher, MqttBrokerGoneTest,
    ::testing::Values(BrokerEnd::Killed, BrokerEnd::Stopped),
    [](const ::testing::TestParamInfo<BrokerEnd>& info) {
        return info.param == BrokerEnd::Killed ? "Killed" : "Stopped";
    });

TEST_F(MqttPublisherTest, LetsTheOldestGoBeyondTheCapacity)
{
    MosquittoBroker broker;
    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com3")));
    publisher.Start();
    constexpr std::int64_t kExtra = 10;
    for (std::int64_t number = 0; number < MqttPublisher::kQueueCapacity + kExtra; ++number)
        publisher.Publish(Reading("plant/com3/reading", number));
    const QString refused
        = QStringLiteral("broker nepřijímá spojení (127.0.0.1:%1)").arg(broker.Port());
    EXPECT_TRUE(WaitForState(publisher, [&](const MqttLinkState& state) {
        return state.reason == refused;
    })) << publisher.State().reason.toStdString();
    const MqttLinkState full = publisher.State();
    EXPECT_FALSE(full.connected);
    EXPECT_EQ(full.waiting, MqttPublisher::kQueueCapacity);
    EXPECT_EQ(full.dropped, kExtra);

    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());
    ASSERT_TRUE(
        subscriber.WaitForCount("plant/com3/reading", MqttPublisher::kQueueCapacity, kArrival * 3))
        << subscriber.PayloadsOn("plant/com3/reading").size();
    std::int64_t duplicates = 0;
    EXPECT_EQ(FirstArrivalsInOrder(subscriber.PayloadsOn("plant/com3/reading"), kExtra,
                  MqttPublisher::kQueueCapacity, duplicates),
        -1);
    EXPECT_EQ(duplicates, 0);
    EXPECT_TRUE(WaitForState(publisher, [](const MqttLinkState& state) {
        return state.connected && state.waiting == 0 && state.dropped == kExtra;
    }));
}

TEST_F(MqttPublisherTest, WrongPasswordIsToldAndTriedAgain)
{
    MosquittoBroker broker;
    broker.RequireLogin("meter", "right horse battery");
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());

    MqttSettings settings = SettingsFor(broker.Port(), QStringLiteral("plant/com4"));
    settings.user = QStringLiteral("meter");
    settings.password = "wrong horse";
    {
        MqttPublisher refused(settings);
        refused.Publish(Reading("plant/com4/reading", 1));
        refused.Start();
        EXPECT_TRUE(WaitForState(refused, [](const MqttLinkState& state) {
            // mosquitto refuses a wrong password as "not authorised", not as a bad one.
            return state.reason
                == QStringLiteral(
                    "broker odmítl přihlášení: špatné jméno nebo heslo, nebo chybí oprávnění");
        })) << refused.State().reason.toStdString();
        // The broker turns it away again after the first pause.
        EXPECT_TRUE(hydravelon::testing::WaitFor(
            [&] { return broker.Log().count(QStringLiteral("not authorised")) >= 2; }, kArrival))
            << broker.Log().toStdString();
        const MqttLinkState state = refused.State();
        EXPECT_FALSE(state.connected);
        EXPECT_EQ(state.waiting, 1);
        EXPECT_FALSE(state.reason.contains(QStringLiteral("horse")));
        EXPECT_EQ(refused.Finish(0ms), 1);
    }

    settings.password = "right horse battery";
    MqttPublisher accepted(settings);
    accepted.Publish(Reading("plant/com4/reading", 2));
    accepted.Start();
    ASSERT_TRUE(subscriber.WaitForCount("plant/com4/reading", 1, kArrival));
    EXPECT_EQ(subscriber.PayloadsOn("plant/com4/reading"), QList<QByteArray> { "2" });
    EXPECT_TRUE(accepted.State().connected);
}

// A broker with TLS, what the publisher is told to trust, and what it should end up with.
struct TlsCase {
    const char* name;
    bool wrongNameCertificate;
    bool giveCa;
    const char16_t* reason; // empty: connected
};

class MqttTlsTest : public MqttPublisherTest, public ::testing::WithParamInterface<TlsCase>
{
};

TEST_P(MqttTlsTest, VerifiesTheBrokersCertificateAndName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const testing::TestCertificates certificates = testing::MakeTestCertificates(folder.path());
    ASSERT_FALSE(certificates.caFile.isEmpty()) << "openssl made no certificates";
    const TlsCase& tls = GetParam();
    MosquittoBroker broker;
    if (tls.wrongNameCertificate)
        broker.AddTlsListener(
            certificates.caFile, certificates.wrongNameCertificate, certificates.wrongNameKey);
    else
        broker.AddTlsListener(
            certificates.caFile, certificates.serverCertificate, certificates.serverKey);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());

    MqttSettings settings = SettingsFor(broker.TlsPort(), QStringLiteral("plant/com5"));
    settings.endpoint.tls = true;
    if (tls.giveCa)
        settings.caFile = certificates.caFile;
    MqttPublisher publisher(settings);
    publisher.Publish(Reading("plant/com5/reading", 7));
    publisher.Start();
    const QString reason = QString::fromUtf16(tls.reason);
    if (reason.isEmpty()) {
        ASSERT_TRUE(subscriber.WaitForCount("plant/com5/reading", 1, kArrival))
            << publisher.State().reason.toStdString();
        EXPECT_EQ(subscriber.PayloadsOn("plant/com5/reading"), QList<QByteArray> { "7" });
        EXPECT_TRUE(publisher.State().connected);
    } else {
        EXPECT_TRUE(WaitForState(publisher, [&](const MqttLinkState& state) {
            return state.reason == reason;
        })) << publisher.State().reason.toStdString();
        EXPECT_FALSE(publisher.State().connected);
        EXPECT_EQ(publisher.State().waiting, 1);
        EXPECT_TRUE(subscriber.PayloadsOn("plant/com5/reading").isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Publisher, MqttTlsTest,
    ::testing::Values(TlsCase { "TrustedAuthority", false, true, u"" },
        TlsCase { "NameMismatch", true, true, u"certifikát brokeru nepatří jménu 127.0.0.1" },
        TlsCase { "UnknownAuthority", false, false, u"certifikát brokeru nelze ověřit" }),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

TEST_F(MqttPublisherTest, BrokerTellsOfflineWhenThePublisherIsKilled)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());

    QProcess child;
    child.start(QStringLiteral(HYDRAVELON_MQTT_PUBLISH_CHILD),
        { QString::number(broker.Port()), QStringLiteral("plant/com6") });
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(hydravelon::testing::WaitFor(
        [&] {
            child.waitForReadyRead(10);
            return child.peek(64).contains("connected");
        },
        kArrival));
    ASSERT_TRUE(subscriber.WaitForCount("plant/com6/status", 1, kArrival));
    EXPECT_EQ(subscriber.PayloadsOn("plant/com6/status"), QList<QByteArray> { "online" });

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(subscriber.WaitForCount("plant/com6/status", 2, kArrival));
    EXPECT_EQ(
        subscriber.PayloadsOn("plant/com6/status"), (QList<QByteArray> { "online", "offline" }));
    MqttSubscriber afterwards(broker, QStringLiteral("afterwards"), QStringLiteral("plant/#"));
    ASSERT_TRUE(afterwards.Start());
    EXPECT_TRUE(afterwards.WaitForCount("plant/com6/status", 1, kArrival));
    EXPECT_EQ(afterwards.PayloadsOn("plant/com6/status"), QList<QByteArray> { "offline" });
}

TEST_F(MqttPublisherTest, TheEndKeepsSendingToABrokerThatIsBack)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());
    broker.Stop();

    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com5")));
    publisher.Start();
    constexpr int kCount = 20;
    for (int number = 0; number < kCount; ++number)
        publisher.Publish(Reading("plant/com5/reading", number));
    const QString refused
        = QStringLiteral("broker nepřijímá spojení (127.0.0.1:%1)").arg(broker.Port());
    ASSERT_TRUE(WaitForState(publisher, [&](const MqttLinkState& state) {
        return state.reason == refused && state.waiting == kCount;
    })) << publisher.State().reason.toStdString();

    // The end comes as the broker is back, before the pause after the last refusal is over.
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    EXPECT_EQ(publisher.Finish(5s), 0);
    ASSERT_TRUE(subscriber.WaitForCount("plant/com5/reading", kCount, kArrival));
    std::int64_t duplicates = 0;
    EXPECT_EQ(
        FirstArrivalsInOrder(subscriber.PayloadsOn("plant/com5/reading"), 0, kCount, duplicates),
        -1);
}

TEST_F(MqttPublisherTest, TheEndKeepsItsBoundWithAFrozenBroker)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com7")));
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));
    broker.Freeze();
    for (int number = 0; number < 10; ++number)
        publisher.Publish(Reading("plant/com7/reading", number));

    // "offline" finds no broker to acknowledge it either: the end still keeps its bound. The
    // margin is for a busy machine; the end without it took a second longer.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(publisher.Finish(2s), 10);
    EXPECT_LT(timer.elapsed(), 2500);
    broker.Kill();
}

TEST_F(MqttPublisherTest, TheEndKeepsItsBoundWhileTheBrokersNameIsBeingLookedUp)
{
    // The lookup hangs in the publisher's thread, which the end cannot interrupt; the end leaves
    // it behind. A process of its own, for the lookup put in with LD_PRELOAD.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a library put in before AddressSanitizer's runtime stops the program";
#endif
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HYDRAVELON_HANGING_LOOKUP));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(HYDRAVELON_MQTT_PUBLISH_CHILD),
        { QStringLiteral("1883"), QStringLiteral("plant/com9"),
            QStringLiteral("hanging.invalid") });
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(kArrival)) << "the end waited for the lookup";
    const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(said.size(), 3) << child.readAllStandardError().toStdString();
    EXPECT_EQ(said[0], "ended");
    // A bound of 2 s, with a margin for a busy machine; the lookup takes ten minutes.
    EXPECT_LT(said[1].toInt(), 2500);
    EXPECT_EQ(said[2], "1");
    EXPECT_EQ(child.exitCode(), 0);
}

// Makes a retained message at the broker go away, as another client may do.
void ClearRetained(const MosquittoBroker& broker, const QByteArray& topic)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral("mosquitto_pub"),
                  { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.Port()), QStringLiteral("-q"), QStringLiteral("1"),
                      QStringLiteral("-r"), QStringLiteral("-n"), QStringLiteral("-t"),
                      QString::fromUtf8(topic) }),
        0);
}

TEST_F(MqttPublisherTest, AnnouncesAgainOnEveryConnection)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com8")));
    const QList<MqttMessage> announcements { { "homeassistant/sensor/x/config", "{\"a\":1}", true },
        { "plant/com8/port", "COM ZAPNUT", true } };
    publisher.SetAnnouncements(announcements);
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));
    // The broker loses them (a broker without persistence that restarts does).
    for (const MqttMessage& message : announcements)
        ClearRetained(broker, message.topic);

    broker.Stop();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return !state.connected; }));
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));

    MqttSubscriber late(broker, QStringLiteral("late"), QStringLiteral("#"));
    ASSERT_TRUE(late.Start());
    EXPECT_TRUE(late.WaitFor(
        [&](const QList<MqttSubscriber::Message>& arrived) {
            return std::all_of(
                announcements.begin(), announcements.end(), [&](const MqttMessage& message) {
                    return arrived.contains(
                        MqttSubscriber::Message(message.topic, message.payload));
                });
        },
        kArrival / 4));
    EXPECT_TRUE(late.PayloadsOn("plant/com8/status").contains("online"));
}

TEST_F(MqttPublisherTest, HomeAssistantStartingAnewGetsTheDiscoveryConfigsAgain)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttPublisher publisher(SettingsFor(broker.Port(), QStringLiteral("plant/com9")));
    const MqttMessage config { "homeassistant/sensor/y/config", "{\"b\":2}", true };
    publisher.SetAnnouncements({ config });
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));
    MqttSubscriber watcher(broker, QStringLiteral("watcher"), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(watcher.WaitForCount(config.topic, 1, kArrival / 4));
    // Home Assistant with a fresh broker store: the retained configs are gone.
    ClearRetained(broker, config.topic);
    ASSERT_TRUE(watcher.WaitForCount(config.topic, 2, kArrival / 4));

    // Its birth message, not retained, as Home Assistant sends it.
    EXPECT_EQ(QProcess::execute(QStringLiteral("mosquitto_pub"),
                  { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.Port()), QStringLiteral("-q"), QStringLiteral("1"),
                      QStringLiteral("-t"), QStringLiteral("homeassistant/status"),
                      QStringLiteral("-m"), QStringLiteral("online") }),
        0);
    ASSERT_TRUE(watcher.WaitForCount(config.topic, 3, kArrival / 4));
    EXPECT_EQ(watcher.PayloadsOn(config.topic).back(), config.payload);
    // Sent retained: a subscriber that comes later gets it too.
    MqttSubscriber late(broker, QStringLiteral("late"), QStringLiteral("homeassistant/sensor/#"));
    ASSERT_TRUE(late.Start());
    EXPECT_TRUE(late.WaitForCount(config.topic, 1, kArrival / 4));
}

TEST_F(MqttPublisherTest, TheReadingsGoOnAtTheNextBrokerWhenTheOneInUseStops)
{
    MosquittoBroker brokers[2];
    std::vector<std::unique_ptr<MqttSubscriber>> watchers;
    MqttSettings settings = SettingsFor(0, QStringLiteral("plant/com10"));
    for (MosquittoBroker& broker : brokers) {
        ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
        watchers.push_back(std::make_unique<MqttSubscriber>(
            broker, QStringLiteral("watcher"), QStringLiteral("plant/com10/#")));
        ASSERT_TRUE(watchers.back()->Start());
        settings.brokers.append({ QStringLiteral("127.0.0.1"), broker.Port(), false });
    }
    settings.endpoint = settings.brokers.front();
    const QString second = settings.brokers[1].HostPort();
    MqttPublisher publisher(settings);
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));
    constexpr std::int64_t kCount = 200;
    std::int64_t sent = 1;
    for (; sent <= kCount / 2; ++sent)
        publisher.Publish(Reading("plant/com10/reading", sent));
    ASSERT_TRUE(watchers[0]->WaitForCount("plant/com10/reading", kCount / 4, kArrival));

    // Stopped while readings are on their way; the rest are taken while it is away.
    brokers[0].Stop();
    for (; sent <= kCount; ++sent)
        publisher.Publish(Reading("plant/com10/reading", sent));
    ASSERT_TRUE(WaitForState(publisher, [&](const MqttLinkState& state) {
        return state.connected && state.broker == second;
    })) << publisher.State().reason.toStdString();
    ASSERT_TRUE(WaitForState(publisher, [](const MqttLinkState& state) {
        return state.waiting == 0;
    })) << publisher.State().waiting;

    // What the first broker took before it stopped, it keeps for its subscriber's session.
    ASSERT_TRUE(brokers[0].Start()) << brokers[0].Log().toStdString();
    ASSERT_TRUE(watchers[0]->WaitUntilReceiving());
    // Each reading arrived at one broker or at both (what the first did not acknowledge).
    QList<QByteArray> arrived = watchers[0]->PayloadsOn("plant/com10/reading");
    const QList<QByteArray> atSecond = watchers[1]->PayloadsOn("plant/com10/reading");
    std::set<std::int64_t> atFirst;
    for (const QByteArray& payload : arrived)
        atFirst.insert(payload.toLongLong());
    for (const QByteArray& payload : atSecond)
        if (!atFirst.contains(payload.toLongLong()))
            arrived.append(payload);
    std::int64_t duplicates = 0;
    EXPECT_EQ(FirstArrivalsInOrder(arrived, 1, kCount, duplicates), -1);
    // The second broker has the will and the status too.
    EXPECT_EQ(watchers[1]->PayloadsOn("plant/com10/status").value(0), "online");
    EXPECT_EQ(publisher.Finish(5s), 0);
}

TEST_F(MqttPublisherTest, ABrokerThatRefusesAtTheStartLeadsToTheNext)
{
    MosquittoBroker refusing;
    MosquittoBroker taking;
    ASSERT_TRUE(refusing.Start()) << refusing.Log().toStdString();
    refusing.Stop();
    ASSERT_TRUE(taking.Start()) << taking.Log().toStdString();
    MqttSubscriber watcher(taking, QStringLiteral("watcher"), QStringLiteral("plant/com11/#"));
    ASSERT_TRUE(watcher.Start());

    MqttSettings settings = SettingsFor(0, QStringLiteral("plant/com11"));
    settings.brokers = { { QStringLiteral("127.0.0.1"), refusing.Port(), false },
        { QStringLiteral("127.0.0.1"), taking.Port(), false } };
    settings.endpoint = settings.brokers.front();
    MqttPublisher publisher(settings);
    for (int number = 0; number < 10; ++number)
        publisher.Publish(Reading("plant/com11/reading", number));
    publisher.Start();
    const QString second = settings.brokers[1].HostPort();
    // Well within the test's time limit: a publisher that stays on the first fails here.
    ASSERT_TRUE(WaitForState(
        publisher,
        [&](const MqttLinkState& state) { return state.connected && state.broker == second; },
        kArrival / 3))
        << publisher.State().reason.toStdString();
    ASSERT_TRUE(watcher.WaitForCount("plant/com11/reading", 10, kArrival));
    EXPECT_EQ(publisher.Finish(5s), 0);
}

// The end stops sending what waits when its time is nearly up, with the window of handed
// messages full: "offline" waits behind them inside the library, and goes out only as the broker
// acknowledges them. An end that did not wait for it would leave it unsent; the broker, seeing
// the connection cut rather than ended, would then send the will (also "offline"), so the
// broker's own log tells which it was.
TEST_F(MqttPublisherTest, TheEndWithABacklogStillPublishesOfflineItself)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    const QString prefix = QStringLiteral("plant/com12");
    constexpr std::int64_t kCount = 300'000;
    MqttPublisher publisher(
        SettingsFor(broker.Port(), prefix), std::make_unique<MessageQueue>(kCount));
    for (std::int64_t number = 0; number < kCount; ++number)
        publisher.Publish(Reading("plant/com12/reading", number));
    publisher.Start();
    ASSERT_TRUE(
        WaitForState(publisher, [](const MqttLinkState& state) { return state.connected; }));
    // Too short for them all, so that the end comes while the window is full.
    const std::int64_t left = publisher.Finish(1500ms);
    ASSERT_GT(left, MqttPublisher::kWindow) << "the broker took everything: no backlog to end with";

    MqttSubscriber afterwards(
        broker, QStringLiteral("afterwards"), QStringLiteral("plant/com12/status"));
    ASSERT_TRUE(afterwards.Start());
    ASSERT_TRUE(afterwards.WaitForCount("plant/com12/status", 1, kArrival));
    EXPECT_EQ(afterwards.PayloadsOn("plant/com12/status"), QList<QByteArray> { "offline" });
    const QString id = QRegularExpression::escape(QString::fromLatin1(ClientIdOf(prefix)));
    const QString log = broker.Log();
    // "offline" is 7 bytes, "online" 6.
    EXPECT_TRUE(QRegularExpression(u"Received PUBLISH from "_qs + id
        + u" \\(d0, q1, r1, m\\d+, 'plant/com12/status', \\.\\.\\. \\(7 bytes\\)\\)"_qs)
                    .match(log)
                    .hasMatch())
        << log.right(2000).toStdString();
    EXPECT_TRUE(
        log.contains(u"Received DISCONNECT from "_qs + QString::fromLatin1(ClientIdOf(prefix))))
        << log.right(2000).toStdString();
}

// Debian's nats-server with its MQTT listener (which needs JetStream and a server name) on
// 127.0.0.1 at a free port, its store in a folder of its own.
class NatsServer
{
public:
    static constexpr char kProgram[] = "/usr/sbin/nats-server";
    ~NatsServer()
    {
        m_process.kill();
        m_process.waitForFinished(kArrival);
    }
    bool Start()
    {
        m_port = testing::FreeLocalPort();
        const std::uint16_t client = testing::FreeLocalPort();
        QFile config(m_folder.filePath(u"nats.conf"_qs));
        if (m_port == 0 || client == 0 || !config.open(QIODevice::WriteOnly))
            return false;
        config.write("server_name: hydravelon-test\nlisten: 127.0.0.1:" + QByteArray::number(client)
            + "\njetstream { store_dir: \"" + QFile::encodeName(m_folder.filePath(u"js"_qs))
            + "\" }\nmqtt { listen: 127.0.0.1:" + QByteArray::number(m_port) + " }\n");
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromLatin1(kProgram), { u"-c"_qs, config.fileName() });
        return m_process.waitForStarted(kArrival)
            && hydravelon::testing::WaitFor(
                [&] { return testing::AcceptsConnections(m_port); }, kArrival);
    }
    std::uint16_t Port() const { return m_port; }
    QString Log() { return QString::fromUtf8(m_process.readAll()); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    std::uint16_t m_port = 0;
};

// NATS ends the connection at a message whose topic it cannot take (a space in a level): before
// accepting it when it is the last will's (the status), right after when it is an announcement
// or a reading. Either is named, not taken for a mere loss or another client with the same id.
TEST(MqttPublisherOnNats, ATopicTheBrokerRefusesIsNamed)
{
    if (!QFile::exists(QString::fromLatin1(NatsServer::kProgram)))
        GTEST_SKIP() << "nats-server is not installed";
    NatsServer nats;
    ASSERT_TRUE(nats.Start()) << nats.Log().toStdString();
    const struct {
        QString prefix;
        QByteArray announced; // a topic announced on each connection; none: nothing announced
        QByteArray published; // the topic of the one message that waits
        QString told;
    } cases[] {
        { u"t5/m 1"_qs, {}, "t5/m 1/reading",
            u"téma poslední vůle „t5/m 1/status“ nejspíš nepřijímá"_qs },
        { u"t5/m1"_qs, "t5/m1/po rt", "t5/m1/reading",
            u"opakovaně ukončil spojení u zprávy s tématem „t5/m1/po rt“: téma nejspíš "
            u"nepřijímá"_qs },
        { u"t5/m2"_qs, {}, "t5/m2/čte ní",
            u"opakovaně ukončil spojení u zprávy s tématem „t5/m2/čte ní“: téma nejspíš "
            u"nepřijímá"_qs },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        MqttPublisher publisher(SettingsFor(nats.Port(), c.prefix));
        if (!c.announced.isEmpty())
            publisher.SetAnnouncements({ { c.announced, "COM ZAPNUT", true } });
        publisher.Publish({ c.published, "1", false });
        publisher.Start();
        // Told at the second loss; the pause before it is a second or two.
        EXPECT_TRUE(WaitForState(
            publisher, [&](const MqttLinkState& state) { return state.reason.contains(c.told); },
            kArrival / 3))
            << publisher.State().reason.toStdString() << "\n"
            << nats.Log().toStdString();
        EXPECT_EQ(publisher.Finish(1s), 1);
    }
}

// The settings a program without a window makes of its options and the host's name.
MqttSettings SettingsOfOptions(const QStringList& arguments)
{
    auto options = ParseSessionOptions(QStringList { QStringLiteral("hydravelon") } + arguments);
    if (!std::holds_alternative<SessionOptions>(options)) {
        ADD_FAILURE() << std::get<OptionsError>(options).message.toStdString();
        return {};
    }
    auto settings = MqttSettingsOf(std::get<SessionOptions>(options), QStringLiteral("dilna"));
    if (!std::holds_alternative<std::optional<MqttSettings>>(settings)
        || !std::get<std::optional<MqttSettings>>(settings)) {
        ADD_FAILURE() << "no settings";
        return {};
    }
    return *std::get<std::optional<MqttSettings>>(settings);
}

TEST_F(MqttPublisherTest, TwoMetersWithTheirDefaultPrefixesShareABrokerWithoutATakeover)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("#"));
    ASSERT_TRUE(subscriber.Start());
    const QString url = QStringLiteral("--mqtt=mqtt://127.0.0.1:%1").arg(broker.Port());
    const MqttSettings settings[] {
        SettingsOfOptions({ url, QStringLiteral("--device=/dev/ttyUSB0") }),
        SettingsOfOptions({ url, QStringLiteral("--device=/dev/ttyUSB1") }),
    };
    ASSERT_NE(settings[0].topicPrefix, settings[1].topicPrefix);

    std::vector<std::unique_ptr<MqttPublisher>> publishers;
    std::vector<int> losses(2, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        auto& publisher = publishers.emplace_back(std::make_unique<MqttPublisher>(settings[i]));
        publisher->SetAnnouncements(
            DiscoveryMessages(settings[i].topicPrefix, FlowUnit::PerMinute));
        // A connection that was up and is no more: what a takeover does.
        QObject::connect(publisher.get(), &MqttPublisher::stateChanged, publisher.get(),
            [&losses, i, up = false](const MqttLinkState& state) mutable {
                if (up && !state.connected)
                    ++losses[i];
                up = state.connected;
            });
        publisher->Start();
        ASSERT_TRUE(
            WaitForState(*publisher, [](const MqttLinkState& state) { return state.connected; }));
    }
    constexpr int kCount = 10;
    for (std::size_t i = 0; i < 2; ++i)
        for (int number = 0; number < kCount; ++number)
            publishers[i]->Publish(Reading(settings[i].topicPrefix.toUtf8() + "/reading", number));
    for (std::size_t i = 0; i < 2; ++i) {
        const QByteArray topic = settings[i].topicPrefix.toUtf8() + "/reading";
        ASSERT_TRUE(subscriber.WaitForCount(topic, kCount, kArrival));
        EXPECT_TRUE(WaitForState(*publishers[i],
            [](const MqttLinkState& state) { return state.connected && state.waiting == 0; }));
    }
    EXPECT_EQ(losses, (std::vector<int> { 0, 0 }));
    for (const auto& publisher : publishers)
        EXPECT_TRUE(publisher->State().reason.isEmpty()) << publisher->State().reason.toStdString();
    // Each keeps its own discovery configs.
    MqttSubscriber late(broker, QStringLiteral("late"), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(late.Start());
    EXPECT_TRUE(late.WaitFor(
        [](const QList<MqttSubscriber::Message>& arrived) {
            QSet<QByteArray> topics;
            for (const MqttSubscriber::Message& message : arrived)
                if (message.first.startsWith("homeassistant/") && !message.second.isEmpty())
                    topics.insert(message.first);
            return topics.size() == 6;
        },
        kArrival / 4));
}

TEST_F(MqttPublisherTest, OnePrefixGivenTwiceIsToldAsAnotherClientWithTheSameId)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    const QString prefix = QStringLiteral("hala/m1");
    MqttPublisher first(SettingsFor(broker.Port(), prefix));
    MqttPublisher second(SettingsFor(broker.Port(), prefix));
    first.Start();
    second.Start();
    // Each takes the session from the other; at least one of them says so, naming the id.
    const QString id = QString::fromLatin1(ClientIdOf(prefix));
    const auto told = [&](const MqttPublisher& publisher) {
        const QString reason = publisher.State().reason;
        return reason.contains(u"„" + id + u"“ nejspíš používá i jiný klient")
            && reason.contains(u"„" + prefix + u"“");
    };
    EXPECT_TRUE(hydravelon::testing::WaitFor([&] { return told(first) || told(second); }, kArrival))
        << first.State().reason.toStdString() << " | " << second.State().reason.toStdString();
}

} // namespace
} // namespace hydravelon
