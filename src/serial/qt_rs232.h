// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <memory>

class QSerialPort;

namespace hydravelon
{

// The serial line library over Qt Serial Port, for ports 1 to 7.
//
// Received bytes wait in QSerialPort's read buffer, which the event loop fills between ticks
// and which is capped, so a line that floods is held back by the kernel instead of growing the
// program. READBYTE hands them out from a chunk taken in one read, so it makes no system call
// per byte and never waits.
//
// Bytes count as received only once the line has been quiet for two character times (at least
// kQuietMinimum), or once more than kSettleBytes wait, the way a UART's receive FIFO or a USB
// adapter hands them over. A tick that falls inside a reading then does not cut it in two.
//
// An OPENCOM with no CLOSECOM since the last open that succeeded, as the reconnect after a
// device went away makes, opens that device again or the one the port's link names now, never
// the default device of a port without a link (see DeviceToReopen).
//
// The sixth OPENCOM argument and the buffer setting are accepted and have no effect: the read
// buffer is the same for every setting, so no setting can cut a reading short.
class QtRS232 final : public RS232
{
public:
    QtRS232();
    ~QtRS232() override;
    QtRS232(const QtRS232&) = delete;
    QtRS232& operator=(const QtRS232&) = delete;

    std::int16_t OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
        std::int16_t dataBits, std::int16_t stopBits, std::int16_t fixed100,
        std::int16_t bufferSetting) override;
    std::int16_t READBYTE(std::int16_t port) override;
    std::int16_t CLOSECOM(std::int16_t port) override;
    std::int16_t DTR(std::int16_t port, std::int16_t state) override;
    std::int16_t RTS(std::int16_t port, std::int16_t state) override;
    LineFailure LastFailure(std::int16_t port) const override;

    // Closes every port it holds; also done at exit() for every live instance.
    void CloseAll();

    // COMn opens `device` from now on, whatever its link or the default device names: the port
    // of a program given a device path instead of a port. An empty `device` unbinds it.
    void BindPort(std::int16_t port, const QString& device);

    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    static constexpr qint64 kSettleBytes = 4 * 1024;
    static constexpr std::chrono::microseconds kQuietMinimum { 2000 };

private:
    struct Line {
        std::unique_ptr<QSerialPort> device;
        QByteArray chunk; // taken from the device, not yet handed out
        qsizetype next = 0;
        LineFailure failure;
        // The device the last open opened, until CLOSECOM: what an OPENCOM after it went away
        // opens again, unless the port's link names another device now.
        QString opened;
        QString bound; // the device BindPort() gave the port, if any
        std::chrono::steady_clock::time_point lastArrival;
        std::chrono::microseconds quiet = kQuietMinimum;
    };
    Line* OpenLine(std::int16_t port);
    static void Close(Line& line);
    static QSerialPort& Device(Line& line);

    static constexpr int kPorts = 7;
    std::array<Line, kPorts + 1> m_lines; // index 0 unused: port numbers start at 1
};

} // namespace hydravelon
