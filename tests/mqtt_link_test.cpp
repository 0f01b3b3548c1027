// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher's queue, its pace of reconnecting, with the times given, and the words for
// what libmosquitto tells of a failed connection.
#include "message_queue.h"
#include "mosquitto_link.h"
#include "reconnect_pace.h"
#include "test_seed.h"

#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <set>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;

MqttMessage Numbered(int number)
{
    return { "m/reading", QByteArray::number(number), false };
}

std::vector<int> Numbers(const std::vector<QueuedMessage>& messages)
{
    std::vector<int> numbers;
    for (const QueuedMessage& each : messages)
        numbers.push_back(each.message.payload.toInt());
    return numbers;
}

// Handing a batch does not remove it: handed messages still count in Count until they are
// acknowledged or let go, so the count stays 10.
TEST(MqttQueue, WhatDidNotReachTheBrokerGoesOutAgainBeforeEverythingElse)
{
    MessageQueue queue(100);
    for (int number = 1; number <= 10; ++number)
        queue.Append(Numbered(number));

    // A batch of four was handed; the connection broke after the first two went out.
    std::vector<QueuedMessage> batch = queue.Hand(4);
    EXPECT_EQ(Numbers(batch), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(queue.Count(), 10);
    // ReturnLast(2) puts 3 and 4, the unsent end of the batch, back to waiting. ReturnAll then
    // puts 1 and 2 ahead of them, so the next Hand gives 1 to 11 in their first order.
    queue.ReturnLast(2);
    // The two that went out were not acknowledged either: the connection's loss returns them.
    queue.ReturnAll();
    EXPECT_EQ(queue.Count(), 10);
    queue.Append(Numbered(11));
    batch = queue.Hand(100);
    EXPECT_EQ(Numbers(batch), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

    // Refused and acknowledged ones leave; nothing waits then.
    queue.LetGo(batch[10].number);
    queue.AcknowledgedUpTo(batch[9].number);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Dropped(), 1);
}

// With capacity 5, the handed 1 and 2 and the waiting 3 and 4 fill four places. 5 fills the fifth,
// 6 pushes out 3 and 7 pushes out 4. Handed messages are never the ones let go.
TEST(MqttQueue, TheHandedCountTowardsTheCapacityAndTheOldestWaitingAreLetGo)
{
    MessageQueue queue(5);
    for (int number = 1; number <= 4; ++number)
        queue.Append(Numbered(number));
    EXPECT_EQ(Numbers(queue.Hand(2)), (std::vector<int> { 1, 2 }));
    for (int number = 5; number <= 7; ++number)
        queue.Append(Numbered(number));
    // 1 and 2 are with the library; 3 and 4 were the oldest waiting.
    EXPECT_EQ(queue.Count(), 5);
    EXPECT_EQ(queue.Dropped(), 2);
    queue.ReturnAll();
    // After ReturnAll the handed 1 and 2 go out first, then what survived of the waiting ones.
    EXPECT_EQ(Numbers(queue.Hand(10)), (std::vector<int> { 1, 2, 5, 6, 7 }));
}

// One step of what the connections did, and the pause that follows it.
struct Step {
    // Fail is an attempt that never connected, fed to Failed(). Hold is a connection opened with
    // Connected(now) and lost after lasted, fed to Lost().
    enum { Fail, Hold } what;
    std::chrono::milliseconds lasted; // a connection, until the broker ended it
    std::chrono::seconds pause;
    // What TakenOver() must report right after this step.
    bool takenOver;
};

TEST(MqttReconnect, ThePauseDoublesUntilAConnectionHoldsAndBacksOffFromATakeover)
{
    // A connection lasting at least kHeld, or longer (held + 1h), resets the pause to 1 s. Shorter
    // ones double it like failures, 1, 2, 4, 8, 16, then capped at 30 s. In the takeover cases the
    // third short loss in a row sets TakenOver. A Fail in between restarts that row, so in the
    // fourth case it comes only at the third short loss after the failure.
    const auto held = ReconnectPace::kHeld;
    const std::pair<const char*, std::vector<Step>> cases[] {
        { "a broker that is away",
            { { Step::Fail, 0ms, 1s, false }, { Step::Fail, 0ms, 2s, false },
                { Step::Fail, 0ms, 4s, false }, { Step::Fail, 0ms, 8s, false },
                { Step::Fail, 0ms, 16s, false }, { Step::Fail, 0ms, 30s, false },
                { Step::Fail, 0ms, 30s, false } } },
        { "a connection that held starts again from the first pause",
            { { Step::Fail, 0ms, 1s, false }, { Step::Fail, 0ms, 2s, false },
                { Step::Fail, 0ms, 4s, false }, { Step::Fail, 0ms, 8s, false },
                { Step::Hold, held, 1s, false }, { Step::Fail, 0ms, 2s, false },
                { Step::Hold, held + 1h, 1s, false } } },
        { "another client with the same id takes the session over and over",
            { { Step::Hold, 10ms, 1s, false }, { Step::Hold, 1s, 2s, false },
                { Step::Hold, 2s, 4s, true }, { Step::Hold, 4s, 8s, true },
                { Step::Hold, 8s, 16s, true }, { Step::Hold, 16s, 30s, true },
                { Step::Hold, 30s, 30s, true } } },
        { "a failed attempt between them breaks the row",
            { { Step::Hold, 10ms, 1s, false }, { Step::Hold, 10ms, 2s, false },
                { Step::Fail, 0ms, 4s, false }, { Step::Hold, 10ms, 8s, false },
                { Step::Hold, 10ms, 16s, false }, { Step::Hold, 10ms, 30s, true },
                { Step::Hold, held, 1s, false } } },
    };
    // The pauses' random part from a seed of the test's own, printed.
    const std::uint64_t seed = testing::TestSeed();
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        ReconnectPace pace(seed);
        // Each case gets a fresh pace from the same seed, so the cases do not share jitter state.
        auto now = ReconnectPace::Clock::time_point() + 1000h;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            std::chrono::milliseconds pause;
            if (step.what == Step::Fail) {
                pause = pace.Failed();
            } else {
                pace.Connected(now);
                // The clock moves by the connection's length and then by the pause, as a real
                // reconnect loop would, so Lost sees how long the link held.
                now += step.lasted;
                pause = pace.Lost(now);
            }
            // A quarter of the pause at most is taken off at random.
            EXPECT_LE(pause, step.pause);
            // Jitter takes at most a quarter off. For example, an expected 8 s pause must land
            // between 6 s and 8 s.
            EXPECT_GE(pause, step.pause * 3 / 4);
            EXPECT_EQ(pace.TakenOver(), step.takenOver);
            now += pause;
        }
    }
}

// One hundred paces, each seeded seed + meter, each take a first failure pause of 750 to 1000 ms.
// More than 50 distinct millisecond values shows the random part really spreads them.
TEST(MqttReconnect, PausesDifferByAQuarterAtMostFromPaceToPace)
{
    const std::uint64_t seed = testing::TestSeed();
    // Many meters cut off by one broker at once: their pauses spread.
    std::set<std::chrono::milliseconds::rep> firsts;
    for (std::uint64_t meter = 0; meter < 100; ++meter) {
        ReconnectPace pace(seed + meter);
        const auto pause = pace.Failed();
        EXPECT_GE(pause, 750ms);
        EXPECT_LE(pause, 1000ms);
        firsts.insert(pause.count());
    }
    EXPECT_GT(firsts.size(), 50u);
}

// LinkFailureReason builds Czech text from the failure fields, whether the broker had accepted the
// connection, the host, host:port and whether a user was given. NOT_AUTHORIZED depends on the
// user, while CONN_LOST and ECONNRESET depend on acceptance. Codes without their own words carry
// libmosquitto's text.
TEST(MqttFailure, CommonFailuresInCzechAndAnyOtherNumberWithTheLibrarysText)
{
    const QString host = QStringLiteral("broker.example");
    const QString hostPort = QStringLiteral("broker.example:1883");
    struct Case {
        LinkFailure failure;
        bool accepted;
        bool withUser;
        QString reason;
    };
    // These expectations are built from the installed library's own strings, so they match
    // whatever text it gives for refusal 42 and the two errors.
    const QString unknownConnack = QString::fromUtf8(mosquitto_connack_string(42));
    const QString protocolError = QString::fromUtf8(mosquitto_strerror(MOSQ_ERR_PROTOCOL));
    const QString keepAlive = QString::fromUtf8(mosquitto_strerror(MOSQ_ERR_KEEPALIVE));
    const Case cases[] = {
        { { .refusal = CONNACK_REFUSED_NOT_AUTHORIZED }, false, false,
            QStringLiteral("broker odmítl přihlášení: vyžaduje jméno a heslo") },
        { { .refusal = CONNACK_REFUSED_NOT_AUTHORIZED }, false, true,
            QStringLiteral(
                "broker odmítl přihlášení: špatné jméno nebo heslo, nebo chybí oprávnění") },
        { { .refusal = CONNACK_REFUSED_SERVER_UNAVAILABLE }, false, false,
            QStringLiteral("broker broker.example:1883 je nedostupný") },
        { { .refusal = 42 }, false, false,
            QStringLiteral("broker odmítl spojení (kód 42: ") + unknownConnack + u')' },
        { { .result = MOSQ_ERR_TLS_HANDSHAKE, .hostNameMismatch = true }, false, false,
            QStringLiteral("certifikát brokeru nepatří jménu broker.example") },
        { { .result = MOSQ_ERR_EAI }, false, false,
            QStringLiteral("adresu brokeru broker.example nelze najít") },
        { { .result = MOSQ_ERR_ERRNO, .error = ECONNREFUSED }, false, false,
            QStringLiteral("broker nepřijímá spojení (broker.example:1883)") },
        { { .result = MOSQ_ERR_ERRNO, .error = ECONNRESET }, true, false,
            QStringLiteral("spojení s brokerem se přerušilo") },
        { { .result = MOSQ_ERR_CONN_LOST }, false, false,
            QStringLiteral("broker broker.example:1883 spojení ukončil") },
        { { .result = MOSQ_ERR_CONN_LOST }, true, false,
            QStringLiteral("spojení s brokerem se přerušilo") },
        // Numbers this program has no words of its own for.
        { { .result = MOSQ_ERR_PROTOCOL }, true, false,
            QStringLiteral("spojení s brokerem broker.example:1883 selhalo (") + protocolError
                + u')' },
        { { .result = MOSQ_ERR_KEEPALIVE }, true, false,
            QStringLiteral("spojení s brokerem broker.example:1883 selhalo (") + keepAlive + u')' },
    };
    // If strerror gave an empty or shared text, the last two cases could not tell their codes
    // apart.
    ASSERT_FALSE(protocolError.isEmpty());
    ASSERT_NE(protocolError, keepAlive);
    for (const Case& each : cases)
        EXPECT_EQ(LinkFailureReason(each.failure, each.accepted, host, hostPort, each.withUser)
                      .toStdString(),
            each.reason.toStdString())
            << "result " << each.failure.result << ", refusal " << each.failure.refusal;
}

// The CA path points to a file never created in a fresh temporary folder. Make must return null
// and fill whyNot without trying to connect.
TEST(MqttFailure, ACertificateAuthorityThatCannotBeReadStopsTheLinkBeforeConnecting)
{
    // The library is set up before any link is made.
    MosquittoLink::InitialiseLibrary();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MosquittoLinkOptions options;
    options.clientId = "hydravelon-test";
    options.will = { "m/status", "offline", true };
    options.tls = true;
    options.caFile = folder.filePath(QStringLiteral("chybí.pem"));
    QString whyNot;
    EXPECT_EQ(MosquittoLink::Make(options, {}, whyNot), nullptr);
    EXPECT_EQ(whyNot, QStringLiteral("certifikát autority ") + options.caFile + u" nelze načíst");

    // Without TLS the same options make a client that has not connected yet.
    options.tls = false;
    // whyNot is cleared so the success case can show Make leaves it empty.
    whyNot.clear();
    const auto link = MosquittoLink::Make(options, {}, whyNot);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(whyNot.isEmpty());
    // A socket of -1 shows the link exists but has opened no connection yet.
    EXPECT_EQ(link->Socket(), -1);
}

} // namespace
} // namespace hydravelon
