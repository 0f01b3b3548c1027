// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace hydravelon::testing
{

// The seed of a test's random choices: HYDRAVELON_TEST_SEED when it is set, so that a failure
// can be run again as it was, and a fresh one otherwise. Either way the test's output shows it
// and its result records it.
inline std::uint64_t TestSeed()
{
    bool given = false;
    std::uint64_t seed = qEnvironmentVariable("HYDRAVELON_TEST_SEED").toULongLong(&given);
    if (!given) {
        std::random_device device;
        seed = (std::uint64_t { device() } << 32) | device();
    }
    std::printf("seed %llu (HYDRAVELON_TEST_SEED=%llu runs this again)\n",
        static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

} // namespace hydravelon::testing
