// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "line_framer.h"
#include "qt_rs232.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;
using Clock = LineFramer::Clock;

// A line and its quiet time, two character times worked out by hand: start bit, data bits,
// parity bit, stop bits, rounded up to the microsecond, and 2 ms where that is less.
struct LineShape {
    const char* name;
    std::int32_t baud;
    std::int16_t parity, dataBits, stopBits;
    std::chrono::microseconds quiet;
};

const LineShape kShapes[] = {
    { "150 8N1", 150, 0, 8, 0, 133334us },
    { "1200 8N1", 1200, 0, 8, 0, 16667us },
    { "1200 7E2", 1200, 2, 7, 2, 18334us },
    { "1200 5N1", 1200, 0, 5, 0, 11667us },
    { "2400 8N2", 2400, 0, 8, 2, 9167us },
    { "9600 8N1", 9600, 0, 8, 0, 2084us },
    { "9600 8O2", 9600, 1, 8, 2, 2500us },
    { "19200 8N1", 19200, 0, 8, 0, 2000us },
    { "38400 7E1", 38400, 2, 7, 0, 2000us },
    { "115200 8N1", 115200, 0, 8, 0, 2000us },
};

std::vector<std::string> Texts(const std::deque<Frame>& frames)
{
    std::vector<std::string> texts;
    for (const Frame& frame : frames)
        texts.push_back(frame.bytes.toStdString());
    return texts;
}

// A frame as the table expects it: its text, and which read's time it carries.
struct Expected {
    std::string text;
    int read;
    bool operator==(const Expected&) const = default;
    friend void PrintTo(const Expected& frame, std::ostream* out)
    {
        *out << '"' << frame.text << "\" of read " << frame.read;
    }
};

TEST(QuietTime, IsTwoCharacterTimesOfTheLineAndNeverUnderTwoMilliseconds)
{
    for (const LineShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_EQ(QuietTime(shape.baud, shape.parity, shape.dataBits, shape.stopBits), shape.quiet);
    }
}

TEST(CharacterTime, IsOneCharacterWithItsStartParityAndStopBits)
{
    const struct {
        const char* what;
        std::int32_t baud;
        std::int16_t parity, dataBits, stopBits;
        std::chrono::microseconds character;
    } shapes[] = {
        { "1200 8N1", 1200, 0, 8, 0, 8334us },
        { "1200 7E2", 1200, 2, 7, 2, 9167us },
        { "9600 8N1", 9600, 0, 8, 0, 1042us },
        { "115200 8N1", 115200, 0, 8, 0, 87us },
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        EXPECT_EQ(CharacterTime(shape.baud, shape.parity, shape.dataBits, shape.stopBits),
            shape.character);
    }
}

// Two pieces of a reading with a gap between them, for every line: a gap under the quiet time
// keeps them one reading, one of the quiet time or more makes two.
TEST(LineFramer, CutsWhereTheLineWasQuietForTheQuietTime)
{
    const auto start = Clock::time_point() + 1h;
    for (const LineShape& shape : kShapes) {
        const auto quiet = QuietTime(shape.baud, shape.parity, shape.dataBits, shape.stopBits);
        // Where the quiet time is two character times, half of it is one character time: the
        // gap between the bytes of a reading the meter sends one by one.
        const auto half = shape.quiet / 2;
        const struct {
            const char* what;
            std::chrono::microseconds gap;
            std::vector<std::string> frames;
        } gaps[] = {
            { "back to back", 0us, { "5758" } },
            { "half the quiet time", half, { "5758" } },
            { "three quarters of the quiet time", half * 3 / 2, { "5758" } },
            { "a microsecond short of the quiet time", shape.quiet - 1us, { "5758" } },
            { "the quiet time", shape.quiet, { "57", "58" } },
            { "a quarter of a second", 250ms, { "57", "58" } },
        };
        for (const auto& g : gaps) {
            SCOPED_TRACE(std::string(shape.name) + ", " + g.what);
            LineFramer framer(quiet);
            framer.Arrived("57", start);
            // The reader looks at the line when its timer runs out or when bytes come, whichever
            // is first: here, with the next bytes.
            framer.QuietUntil(start + g.gap);
            framer.Arrived("58", start + g.gap);
            // Nothing more comes: the last reading ends once the line was quiet long enough.
            framer.QuietUntil(start + g.gap + shape.quiet - 1us);
            EXPECT_EQ(Texts(framer.TakeFrames()).size(), g.frames.size() - 1);
            EXPECT_EQ(framer.Deadline(), start + g.gap + shape.quiet);
            framer.QuietUntil(start + g.gap + shape.quiet);
            const std::deque<Frame> frames = framer.TakeFrames();
            EXPECT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames.back().bytes.toStdString(), g.frames.back());
            EXPECT_EQ(frames.back().arrival, start + g.gap);
            EXPECT_TRUE(frames.back().whole);
            EXPECT_EQ(framer.Deadline(), std::nullopt);
        }
    }
}

TEST(LineFramer, EachFrameCarriesTheArrivalOfItsLastByte)
{
    const auto start = Clock::time_point() + 1h;
    LineFramer framer(16667us);
    // A reading a byte per character time, then another 100 ms later: the CR ends the first, and
    // the LF a character time after it, read on its own, makes no reading.
    const std::string first = "57.25\r\n";
    for (std::size_t i = 0; i < first.size(); ++i)
        framer.Arrived(QByteArrayView(first).sliced(i, 1), start + static_cast<int>(i) * 8333us);
    framer.QuietUntil(start + 150ms);
    framer.Arrived("58", start + 150ms);
    // The line ends its readings: what follows the last line end waits for a long silence.
    framer.QuietUntil(start + 150ms + LineFramer::kLongSilence);
    const std::deque<Frame> frames = framer.TakeFrames();
    ASSERT_EQ(Texts(frames), (std::vector<std::string> { "57.25", "58" }));
    EXPECT_EQ(frames[0].arrival, start + 5 * 8333us);
    EXPECT_EQ(frames[1].arrival, start + 150ms);
    EXPECT_TRUE(framer.TakeFrames().empty()); // taken once
}

// Byte streams as the reader takes them, read after read, 1 ms apart on a line whose quiet time
// is 2 ms: each line end ends a reading at once, with the time of the read that held it; what
// follows the last line end waits for the line to fall quiet (for a long silence, as the line
// ends its readings).
TEST(LineFramer, CutsAtEachLineEndAsItArrives)
{
    const auto start = Clock::time_point() + 1h;
    const struct {
        const char* what;
        std::vector<std::string> reads;
        std::vector<Expected> atOnce; // cut as the reads came
        std::vector<Expected> onceQuiet; // cut when the line fell quiet after the last read
    } cases[] = {
        { "CR LF, two readings in one read", { "57\r\n58\r\n" }, { { "57", 0 }, { "58", 0 } }, {} },
        { "CR only", { "57\r58\r59\r" }, { { "57", 0 }, { "58", 0 }, { "59", 0 } }, {} },
        { "LF only", { "57\n58\n" }, { { "57", 0 }, { "58", 0 } }, {} },
        { "four readings a read", { "1\r\n2\r\n3\r\n4\r\n", "5\r\n6\r\n7\r\n8\r\n" },
            { { "1", 0 }, { "2", 0 }, { "3", 0 }, { "4", 0 }, { "5", 1 }, { "6", 1 }, { "7", 1 },
                { "8", 1 } },
            {} },
        { "a reading across reads", { "57\r\n5", "8", ".5\r\n59" }, { { "57", 0 }, { "58.5", 2 } },
            { { "59", 2 } } },
        { "CR LF split across two reads", { "57\r", "\n58\r", "\n" }, { { "57", 0 }, { "58", 1 } },
            {} },
        { "empty lines", { "\r\n\r\n57\n\n\r\r", "\r\n\n58\r\n\r\n" }, { { "57", 0 }, { "58", 1 } },
            {} },
        { "blanks are no empty line", { " 57 \r\n \r\n" }, { { " 57 ", 0 }, { " ", 0 } }, {} },
        { "no line end: one reading once quiet", { "57", "58" }, {}, { { "5758", 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFramer framer(2ms);
        const auto collect = [&](std::deque<Frame> frames) {
            std::vector<Expected> got;
            for (const Frame& frame : frames) {
                EXPECT_TRUE(frame.whole);
                const auto read
                    = std::chrono::duration_cast<std::chrono::milliseconds>(frame.arrival - start);
                got.push_back({ frame.bytes.toStdString(), static_cast<int>(read.count()) });
            }
            return got;
        };
        std::vector<Expected> atOnce;
        for (std::size_t read = 0; read < c.reads.size(); ++read) {
            framer.Arrived(c.reads[read], start + static_cast<int>(read) * 1ms);
            for (const Expected& frame : collect(framer.TakeFrames()))
                atOnce.push_back(frame);
        }
        EXPECT_EQ(atOnce, c.atOnce);
        EXPECT_EQ(framer.Deadline().has_value(), !c.onceQuiet.empty());
        framer.QuietUntil(start + 2s);
        EXPECT_EQ(collect(framer.TakeFrames()), c.onceQuiet);
        EXPECT_EQ(framer.Pending(), 0);
    }
}

TEST(LineFramer, BytesReadLateWithoutAQuietLineBetweenAreNoGap)
{
    // The reader was held up: it found the next bytes on the line before its timer ran, later
    // than the quiet time after the first ones.
    const auto start = Clock::time_point() + 1h;
    LineFramer framer(16667us);
    framer.Arrived("57", start);
    framer.Arrived("58", start + 40ms);
    framer.QuietUntil(start + 40ms + 16666us);
    EXPECT_TRUE(framer.TakeFrames().empty());
    framer.QuietUntil(start + 40ms + 16667us);
    const std::deque<Frame> frames = framer.TakeFrames();
    EXPECT_EQ(Texts(frames), std::vector<std::string> { "5758" });
    // Whether the line fell quiet before the second bytes came nobody can tell.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames.front().gapUnknown);
}

// Bytes as they arrive, each at its time after the start; the framer is asked, as the reader
// asks it, whenever its deadline comes before the next bytes, and once more at `end`. A reader
// held up before it took the bytes asks nothing in that time.
struct Arrival {
    std::chrono::microseconds at;
    std::string bytes;
    std::chrono::microseconds heldUp = 0us;
};

std::deque<Frame> Framed(LineFramer& framer, const std::vector<Arrival>& arrivals,
    std::chrono::microseconds end, Clock::time_point start)
{
    for (const Arrival& arrival : arrivals) {
        while (framer.Deadline() && *framer.Deadline() <= start + arrival.at - arrival.heldUp)
            framer.QuietUntil(*framer.Deadline());
        framer.Arrived(arrival.bytes, start + arrival.at, arrival.heldUp);
    }
    framer.QuietUntil(start + end);
    return framer.TakeFrames();
}

// Each byte of each reading `pause` after the one before, the line end too, and the readings
// `between` apart; the first is sent whole.
std::vector<Arrival> Slowly(const std::vector<std::string>& readings,
    std::chrono::microseconds pause, std::chrono::microseconds between)
{
    std::vector<Arrival> arrivals;
    auto at = 0us;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i == 0) {
            arrivals.push_back({ at, readings[i] });
            at += between;
            continue;
        }
        for (const char byte : readings[i]) {
            arrivals.push_back({ at, std::string(1, byte) });
            at += pause;
        }
        at += between;
    }
    return arrivals;
}

// A line that ended a reading with a line end keeps its readings whole through pauses inside a
// line, of a slow meter or of a USB adapter's packets; one that never did is cut where it falls
// quiet, as before.
TEST(LineFramer, OnceALineEndedAReadingOnlyALineEndOrALongSilenceEndsOne)
{
    const auto start = Clock::time_point() + 1h;
    const std::vector<std::string> slowReadings { "997\r\n", "123\r\n", "4567\r\n", "808\r\n",
        "61\r\n" };
    std::vector<std::string> withFirst { "50\r\n" };
    withFirst.insert(withFirst.end(), slowReadings.begin(), slowReadings.end());
    const std::vector<std::string> wholeReadings { "50", "997", "123", "4567", "808", "61" };
    const struct {
        const char* what;
        std::chrono::microseconds quiet;
        std::vector<Arrival> arrivals;
        std::chrono::microseconds end;
        std::vector<std::string> frames;
    } cases[] = {
        { "1200 Bd, 45 ms between characters", 16667us, Slowly(withFirst, 45ms, 200ms), 5s,
            wholeReadings },
        { "9600 Bd, 45 ms between characters", 2084us, Slowly(withFirst, 45ms, 200ms), 5s,
            wholeReadings },
        { "1200 Bd, an adapter's 16 ms packets", 16667us, Slowly(withFirst, 16ms, 100ms), 5s,
            wholeReadings },
        { "almost a second between characters", 16667us, Slowly(withFirst, 999ms, 1500ms), 20s,
            wholeReadings },
        { "a line end, then bare digits", 16667us,
            { { 0ms, "50\r\n" }, { 100ms, "5" }, { 145ms, "7" } }, 1145ms - 1us, { "50" } },
        { "a line stopped halfway, a second of nothing", 16667us,
            { { 0ms, "50\r\n" }, { 100ms, "5" }, { 145ms, "7" } }, 1145ms, { "50", "57" } },
        { "more than 4 KiB without a line end", 2084us,
            { { 0ms, "50\r\n" }, { 10ms, std::string(4097, '7') } }, 20ms,
            { "50", std::string(4097, '7') } },
        { "no line end ever: cut where the line fell quiet", 16667us,
            Slowly({ "50", "997", "123" }, 45ms, 200ms), 5s,
            { "50", "9", "9", "7", "1", "2", "3" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFramer framer(c.quiet);
        const std::deque<Frame> frames = Framed(framer, c.arrivals, c.end, start);
        EXPECT_EQ(Texts(frames), c.frames);
        for (const Frame& frame : frames)
            EXPECT_FALSE(frame.gapUnknown);
    }
}

// A frame as the table of held-up reads expects it.
struct Cut {
    std::string text;
    bool gapUnknown;
    bool operator==(const Cut&) const = default;
    friend void PrintTo(const Cut& cut, std::ostream* out)
    {
        *out << '"' << cut.text << '"' << (cut.gapUnknown ? " gap unknown" : "");
    }
};

// The reader was held up (it woke late, or took pieces that came apart in one read) for so long
// that a gap ending a reading may hide in what it took: the frame says so instead of passing for
// one reading. Where no gap can hide, nothing is marked.
TEST(LineFramer, WhereAGapMayHideInWhatTheReaderTookTheFrameSaysSo)
{
    const auto start = Clock::time_point() + 1h;
    const struct {
        const char* what;
        std::vector<Arrival> arrivals;
        std::vector<Cut> frames;
    } cases[] = {
        { "read in time", { { 0ms, "17" }, { 8ms, "4" }, { 100ms, "175" } },
            { { "174", false }, { "175", false } } },
        { "woke too late for the bytes that waited",
            { { 0ms, "174" }, { 70ms, "175", 70ms }, { 200ms, "176" } },
            { { "174175", true }, { "176", false } } },
        { "two readings in one late read",
            { { 0ms, "173" }, { 200ms, "174175", 70ms }, { 400ms, "176" } },
            { { "173", false }, { "174175", true }, { "176", false } } },
        { "held up just under the quiet time", { { 0ms, "174", 16666us } }, { { "174", false } } },
        { "held up, but a single byte", { { 0ms, "7", 70ms } }, { { "7", false } } },
        { "held up, but line ends tell the readings apart",
            { { 0ms, "50\r\n" }, { 200ms, "174\r\n175\r\n", 70ms } },
            { { "50", false }, { "174", false }, { "175", false } } },
        { "a line end line held up longer than its long silence",
            { { 0ms, "50\r\n" }, { 100ms, "17" }, { 1200ms, "4\r\n", 1100ms } },
            { { "50", false }, { "174", true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFramer framer(16667us);
        std::vector<Cut> frames;
        for (const Frame& frame : Framed(framer, c.arrivals, 5s, start))
            frames.push_back({ frame.bytes.toStdString(), frame.gapUnknown });
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(LineFramer, ALineThatNeverFallsQuietGoesOnceMoreThanFourKibibytesWait)
{
    const auto start = Clock::time_point() + 1h;
    const struct {
        const char* what;
        std::vector<qsizetype> chunks; // arriving 1 ms apart: never quiet
        std::vector<qsizetype> lettingGo; // the frames let go before the line fell quiet
        qsizetype last; // the bytes that became a frame once it fell quiet
    } cases[] = {
        { "4 KiB wait", { 4096 }, {}, 4096 },
        { "a byte more", { 4096, 1 }, { 4097 }, 0 },
        { "in small pieces", { 1000, 1000, 1000, 1000, 1000, 500 }, { 5000 }, 500 },
        { "a large piece at once", { 36000 }, { 16383, 16383 }, 3234 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFramer framer(2084us);
        std::string sent;
        auto at = start;
        for (const qsizetype size : c.chunks) {
            std::string chunk;
            for (qsizetype i = 0; i < size; ++i)
                chunk += static_cast<char>('0' + (sent.size() + chunk.size()) % 10);
            framer.Arrived(chunk, at);
            sent += chunk;
            at += 1ms;
        }
        std::string received;
        std::vector<qsizetype> lettingGo;
        for (const Frame& frame : framer.TakeFrames()) {
            EXPECT_FALSE(frame.whole);
            EXPECT_LE(frame.bytes.size(), LineFramer::kMaxFrameBytes);
            lettingGo.push_back(frame.bytes.size());
            received += frame.bytes.toStdString();
        }
        EXPECT_EQ(lettingGo, c.lettingGo);
        EXPECT_EQ(framer.Pending(), c.last);
        framer.QuietUntil(at + 1s);
        for (const Frame& frame : framer.TakeFrames())
            received += frame.bytes.toStdString();
        EXPECT_EQ(received, sent); // every byte once, in order
    }
}

// Bytes that came faster than the line carries them, by more than an adapter holds them back,
// were held back on their way for a time nobody knows: the frame says so. At 1200 Bd a character
// takes 8.3 ms, so six take 41.7 ms; an adapter hands three over at once.
TEST(LineFramer, BytesFasterThanTheLineCarriesThemMayHideAGap)
{
    const auto start = Clock::time_point() + 1h;
    const struct {
        const char* what;
        std::chrono::microseconds character;
        std::vector<Arrival> arrivals;
        bool gapUnknown;
    } cases[] = {
        { "three characters at once", 8334us, { { 0ms, "174" } }, false },
        { "six characters at once", 8334us, { { 0ms, "192193" } }, true },
        { "six characters in two reads 5 ms apart", 8334us, { { 0ms, "221" }, { 5ms, "222" } },
            true },
        { "six characters at the line's pace", 8334us,
            { { 0us, "1" }, { 8334us, "9" }, { 16668us, "2" }, { 25002us, "1" }, { 33336us, "9" },
                { 41670us, "3" } },
            false },
        { "six characters at once at 9600 Bd", 1042us, { { 0ms, "192193" } }, false },
        { "the line's pace unknown", 0us, { { 0ms, "192193" } }, false },
        { "a line that ends its readings", 8334us, { { 0ms, "50\r\n" }, { 100ms, "192193\r\n" } },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFramer framer(16667us, c.character);
        const std::deque<Frame> frames = Framed(framer, c.arrivals, 5s, start);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().gapUnknown, c.gapUnknown);
    }
}

} // namespace
} // namespace hydravelon
