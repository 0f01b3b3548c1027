// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "line_reader.h"
#include "pseudo_terminal.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;
using Clock = LineReader::Clock;

std::vector<std::string> Texts(const std::deque<Frame>& frames)
{
    std::vector<std::string> texts;
    for (const Frame& frame : frames)
        texts.push_back(frame.bytes.toStdString());
    return texts;
}

// The reader of one line on a pseudo-terminal, on the test's thread and clock. No event loop
// runs, so nothing takes bytes from the device but the calls the test makes: the test plays the
// reader's thread, and can hold it up where it likes.
class LineReaderTest : public ::testing::Test
{
protected:
    LineReaderTest()
    {
        port.setPortName(device.SlavePath());
        port.setBaudRate(115200);
        EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        reader.Restart(2ms);
    }

    // Until the device has read at least `count` bytes from the line into its own buffer.
    bool DeviceHolds(qint64 count)
    {
        const QDeadlineTimer deadline(10s);
        while (port.bytesAvailable() < count && !deadline.hasExpired())
            port.waitForReadyRead(100);
        return port.bytesAvailable() >= count;
    }

    // Until the line has bytes that the device has not read yet.
    bool LineHoldsBytes()
    {
        pollfd line { static_cast<int>(port.handle()), POLLIN, 0 };
        return ::poll(&line, 1, 10000) == 1 && (line.revents & POLLIN) != 0;
    }

    const Clock::time_point start = Clock::time_point() + 1h;
    Clock::time_point now = start;
    testing::PseudoTerminal device;
    QSerialPort port;
    // What the thread waited to run, in all, as the system would tell it.
    std::optional<std::chrono::nanoseconds> waited = 0ns;
    LineReader reader { port, [this] { return now; }, [this] { return waited; } };
};

TEST_F(LineReaderTest, ALineEndEndsAReadingWithTheTimeOfTheReadThatHeldIt)
{
    device.Write("57\r\n58\r\n59");
    ASSERT_TRUE(DeviceHolds(10));
    reader.Receive();
    const std::deque<Frame> frames = reader.TakeFrames();
    EXPECT_EQ(Texts(frames), (std::vector<std::string> { "57", "58" }));
    for (const Frame& frame : frames)
        EXPECT_EQ(frame.arrival, start);
    // A line that ends its readings: "59" waits for its line end or a long silence.
    EXPECT_EQ(reader.Deadline(), start + LineFramer::kLongSilence);
}

// The quiet time ran out while the reader was held up, and the rest of the reading came
// meanwhile: it is still on the line, or the device read it while the reader was held back.
// Either way nobody can tell a gap, so the reading stays whole.
TEST_F(LineReaderTest, BytesWaitingWhenTheQuietTimeRunsOutGoOnTheReading)
{
    const struct {
        const char* what;
        bool readByTheDevice;
    } cases[] = {
        { "on the line", false },
        { "read by the device but not taken", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = start;
        reader.Restart(2ms);
        device.Write("57");
        ASSERT_TRUE(DeviceHolds(2));
        reader.Receive();
        ASSERT_EQ(reader.Deadline(), now + 2ms);

        device.Write("58");
        ASSERT_TRUE(c.readByTheDevice ? DeviceHolds(2) : LineHoldsBytes());
        now += 1s;
        reader.Quiet();
        EXPECT_TRUE(reader.TakeFrames().empty());
        ASSERT_TRUE(DeviceHolds(2));
        reader.Receive();

        now += 2ms;
        reader.Quiet();
        const std::deque<Frame> frames = reader.TakeFrames();
        EXPECT_EQ(Texts(frames), std::vector<std::string> { "5758" });
        if (!frames.empty()) {
            EXPECT_EQ(frames.front().arrival, start + 1s);
            // Whether "58" came before the line fell quiet nobody can tell.
            EXPECT_TRUE(frames.front().gapUnknown);
        }
        EXPECT_EQ(reader.Deadline(), std::nullopt);
    }
}

// The thread waited to run before it took the bytes: they may have come at any time of that wait,
// and when it is as long as the quiet time, a gap may hide among them.
TEST_F(LineReaderTest, BytesTakenAfterTheThreadWaitedTheQuietTimeToRunAreMarked)
{
    const struct {
        const char* what;
        std::optional<std::chrono::nanoseconds> waitedMeanwhile; // nothing: the system tells not
        bool gapUnknown;
    } cases[] = {
        { "no wait", 0ns, false },
        { "a wait under the quiet time", 1999us, false },
        { "a wait of the quiet time", 2ms, true },
        { "the system tells nothing", std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = start;
        waited = 5s;
        reader.Restart(2ms);
        if (c.waitedMeanwhile)
            *waited += *c.waitedMeanwhile;
        else
            waited.reset();
        device.Write("174175");
        ASSERT_TRUE(DeviceHolds(6));
        reader.Receive();
        now += 2ms;
        reader.Quiet();
        const std::deque<Frame> frames = reader.TakeFrames();
        ASSERT_EQ(Texts(frames), std::vector<std::string> { "174175" });
        EXPECT_EQ(frames.front().gapUnknown, c.gapUnknown);
    }
}

// The thread woke for the bytes at once, yet they are more than the line carries in that time:
// the system held them back on their way for a time nobody knows, and a gap may hide among them.
// An adapter's packet of a few characters is no such thing.
TEST_F(LineReaderTest, MoreBytesAtOnceThanTheLineCarriesAreMarked)
{
    const struct {
        const char* what;
        std::chrono::microseconds character; // zero: the line's rate unknown
        std::string first; // read before, in good time
        std::string bytes;
        std::vector<std::string> frames;
        bool gapUnknown;
    } cases[] = {
        { "an adapter's packet at 1200 Bd", 8334us, "", "174", { "174" }, false },
        { "six characters at once at 1200 Bd", 8334us, "", "192193", { "192193" }, true },
        { "six characters at once at 9600 Bd", 1042us, "", "192193", { "192193" }, false },
        { "the line's rate unknown", 0us, "", "192193", { "192193" }, false },
        { "a line that ends its readings", 8334us, "50\r\n", "192\r\n193\r\n", { "192", "193" },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = start;
        reader.Restart(16667us, c.character);
        if (!c.first.empty()) {
            device.Write(c.first);
            ASSERT_TRUE(DeviceHolds(static_cast<qint64>(c.first.size())));
            reader.Receive();
            reader.TakeFrames();
            now += 500ms;
        }
        device.Write(c.bytes);
        ASSERT_TRUE(DeviceHolds(static_cast<qint64>(c.bytes.size())));
        reader.Receive();
        now += 2s;
        reader.Quiet();
        const std::deque<Frame> frames = reader.TakeFrames();
        EXPECT_EQ(Texts(frames), c.frames);
        for (const Frame& frame : frames)
            EXPECT_EQ(frame.gapUnknown, c.gapUnknown);
    }
}

} // namespace
} // namespace hydravelon
