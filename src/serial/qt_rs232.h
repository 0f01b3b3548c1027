// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "line_framer.h"
#include "reader_thread_system.h"
#include "rs232.h"

#include <QByteArray>
#include <QSerialPort>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace hydravelon
{

// The serial line library over Qt Serial Port, for ports 1 to 7.
//
// The lines are read on a thread of their own, with its own event loop, which owns the
// QSerialPorts. It stamps each arrival and cuts what arrives into frames (LineReader,
// LineFramer): a line at its line end as soon as that arrives, and bytes without a line end where
// the line fell quiet for two character times (at least 2 ms), or once more than 4 KiB wait, the
// way a UART's receive FIFO or a USB adapter hands bytes over. On a line that ended a reading
// with a line end, only a line end, 4 KiB or a second of silence ends one. A busy or stalled
// caller can therefore never see two readings as one: the frames wait for it, each with the time
// its last byte arrived. TakeFrame hands them out one at a time. The reader's thread runs at a
// raised priority where the system allows it (system::RaiseThreadPriority); where it was held up
// too long to tell where the line fell quiet, the frame says so (Frame::gapUnknown).
//
// When a whole reading or a piece of a flood has come, or the device went away, the handler
// given to WhenReadingWaits is called on the caller's thread. The frames waiting are capped; beyond
// that the reader stops taking bytes and the kernel holds a flooding line back, so it never grows
// the program. All other routines run on the caller's thread and wait for the reader where they
// touch a device.
//
// An Open with no CLOSECOM since the last open that succeeded, as the reconnect after a
// device went away makes, opens that device again or the one the port's link names now, never
// the default device of a port without a link (see DeviceToReopen).
//
// The buffer setting is accepted and has no effect: the read
// buffer is the same for every setting, so no setting can cut a reading short.
class QtRS232 final : public RS232
{
public:
    QtRS232();
    ~QtRS232() override;
    QtRS232(const QtRS232&) = delete;
    QtRS232& operator=(const QtRS232&) = delete;

    LineOpening Open(const LineSettings& settings) override;
    std::optional<Frame> TakeFrame(std::int16_t port, FrameTake take) override;
    std::int16_t CLOSECOM(std::int16_t port) override;
    std::int16_t DTR(std::int16_t port, std::int16_t state) override;
    std::int16_t RTS(std::int16_t port, std::int16_t state) override;
    LineFailure LastFailure(std::int16_t port) const override;
    void WhenReadingWaits(std::function<void()> handler) override;

    // Closes every port it holds.
    void CloseAll();
    // Closes every port and ends the reader's thread; no port opens after it. Done at exit() for
    // every live instance (system::ShutDownAtExit), and by the destructor.
    void Shutdown();

    // The priority the reader's thread was given (system::RaiseThreadPriority).
    system::ThreadPriority ReaderPriority() const { return m_readerPriority; }

    // Whether an error the device reports means that it went away (an adapter pulled out).
    static bool MeansDeviceLost(QSerialPort::SerialPortError error);

    // COMn opens `device` from now on, whatever its link or the default device names: the port
    // of a program given a device path instead of a port. An empty `device` unbinds it.
    void BindPort(std::int16_t port, const QString& device);

    static constexpr qint64 kReadBufferBytes = qint64 { 64 } * 1024;
    static constexpr qint64 kSettleBytes = LineFramer::kReleaseBytes;
    static constexpr std::chrono::microseconds kQuietMinimum = LineFramer::kQuietMinimum;
    // At most this many frames, or this many bytes in them, wait for the caller: minutes of
    // readings at one a second, seconds at a thousand, and a few pieces of a flood, which must
    // not keep a lost device from being noticed for long. Beyond that the bytes wait in the
    // device's read buffer and then in the system's, and none is lost while those hold.
    static constexpr std::size_t kMaxFramesWaiting = 4096;
    static constexpr qsizetype kMaxBytesWaiting = qsizetype { 16 } * 1024;

    static constexpr int kPorts = 7;

private:
    class Reader;

    // What the reader's thread and the caller share, under m_lock.
    struct Waiting {
        bool open = false;
        std::deque<Frame> frames;
        qsizetype bytes = 0;
        std::size_t whole = 0; // the frames that are whole readings
        bool paused = false; // the reader took no more bytes: too many waited
        LineFailure failure;
    };
    friend class Reader;
    // Called by the reader with the frames it cut on `port`.
    void FramesCut(int port, std::deque<Frame> frames);
    // Whether the reader must leave bytes where they are: too many wait already.
    bool HoldBack(int port);
    // The reader closed the port: its device went away.
    void ClosedByReader(int port, const QString& detail);
    void TellCaller();
    template <typename Work> void OnReader(Work work);
    // Runs the call handed to the reader (or drops it, unrun) and tells its caller.
    void EndReaderCall(std::uint64_t number, bool run);

    mutable std::mutex m_lock;
    std::array<Waiting, kPorts + 1> m_waiting; // index 0 unused: port numbers start at 1
    bool m_newsPosted = false;

    // The device the last open that succeeded opened, until CLOSECOM: what an Open after it
    // went away opens again, unless the port's link names another device now.
    std::array<QString, kPorts + 1> m_opened;
    std::array<QString, kPorts + 1> m_bound; // the devices BindPort() gave the ports
    std::function<void()> m_handler;
    // A call handed to the reader's thread by OnReader, and its end told back;
    // they outlive the reader, which drops a call still queued as it goes.
    std::mutex m_readerCall;
    std::condition_variable m_readerCallEnded;
    std::function<void()> m_readerWork;
    std::uint64_t m_readerCalls = 0; // handed so far
    std::uint64_t m_readerCallsEnded = 0; // run or dropped, the last of them
    system::ThreadPriority m_readerPriority = system::ThreadPriority::Unchanged;
    std::unique_ptr<QObject> m_receiver; // on the caller's thread: the reader's news arrive here
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Reader> m_reader; // lives on m_thread
};

} // namespace hydravelon
