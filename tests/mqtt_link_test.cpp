// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher's queue and its pace of reconnecting, with the times given.
#include "message_queue.h"
#include "reconnect_pace.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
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

TEST(MqttQueue, WhatDidNotReachTheBrokerGoesOutAgainBeforeEverythingElse)
{
    MessageQueue queue(100);
    for (int number = 1; number <= 10; ++number)
        queue.Append(Numbered(number));

    // A batch of four was handed; the connection broke after the first two went out.
    std::vector<QueuedMessage> batch = queue.Hand(4);
    EXPECT_EQ(Numbers(batch), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(queue.Count(), 10);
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
    EXPECT_EQ(Numbers(queue.Hand(10)), (std::vector<int> { 1, 2, 5, 6, 7 }));
}

// One step of what the connections did, and the pause that follows it.
struct Step {
    enum { Fail, Hold } what;
    std::chrono::milliseconds lasted; // a connection, until the broker ended it
    std::chrono::seconds pause;
    bool takenOver;
};

TEST(MqttReconnect, ThePauseDoublesUntilAConnectionHoldsAndBacksOffFromATakeover)
{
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
    const std::uint64_t seed = std::random_device {}();
    std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        ReconnectPace pace(seed);
        auto now = ReconnectPace::Clock::time_point() + 1000h;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            std::chrono::milliseconds pause;
            if (step.what == Step::Fail) {
                pause = pace.Failed();
            } else {
                pace.Connected(now);
                now += step.lasted;
                pause = pace.Lost(now);
            }
            // A quarter of the pause at most is taken off at random.
            EXPECT_LE(pause, step.pause);
            EXPECT_GE(pause, step.pause * 3 / 4);
            EXPECT_EQ(pace.TakenOver(), step.takenOver);
            now += pause;
        }
    }
}

TEST(MqttReconnect, PausesDifferByAQuarterAtMostFromPaceToPace)
{
    const std::uint64_t seed = std::random_device {}();
    std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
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

} // namespace
} // namespace hydravelon
