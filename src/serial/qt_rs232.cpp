// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_rs232.h"

#include "port_location.h"

#include <QFile>
#include <QSerialPort>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hydravelon
{

namespace
{

using Clock = std::chrono::steady_clock;

std::optional<QSerialPort::Parity> ParityFromCode(std::int16_t code)
{
    switch (code) {
    case 0:
        return QSerialPort::NoParity;
    case 1:
        return QSerialPort::OddParity;
    case 2:
        return QSerialPort::EvenParity;
    case 3:
        return QSerialPort::MarkParity;
    case 4:
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> StopBitsFromCode(std::int16_t code)
{
    switch (code) {
    case 0:
        return QSerialPort::OneStop;
#ifdef Q_OS_WIN
    case 1:
        return QSerialPort::OneAndHalfStop;
#endif
        // Elsewhere the serial drivers know no one and a half stop bits and Qt would quietly
        // use one; an open that cannot honour the setting fails instead.
    case 2:
        return QSerialPort::TwoStop;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::DataBits> DataBitsFromCode(std::int16_t code)
{
    if (code < 5 || code > 8)
        return std::nullopt;
    return static_cast<QSerialPort::DataBits>(code);
}

// The settings the line cannot take, in the words of the lists.
QString RefusedSettings(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits)
{
    QStringList refused;
    if (baudRate <= 0)
        refused << u"rychlost " + QString::number(baudRate) + u" Bd";
    if (!ParityFromCode(parity))
        refused << u"kód parity " + QString::number(parity);
    if (!DataBitsFromCode(dataBits))
        refused << QString::number(dataBits) + u" datových bitů";
    if (!StopBitsFromCode(stopBits))
        refused << (stopBits == 1 ? u"1,5 stop bitu"_qs
                                  : u"kód stop bitů "_qs + QString::number(stopBits));
    return refused.join(u", ");
}

// Two character times at the line's rate, start, parity and stop bits included.
std::chrono::microseconds QuietTime(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits)
{
    const double bits = 1 + dataBits + (parity != 0 ? 1 : 0) + (stopBits == 0 ? 1 : 2);
    const auto twoCharacters
        = std::chrono::microseconds(static_cast<long long>(std::ceil(2 * bits * 1e6 / baudRate)));
    return std::max(twoCharacters, QtRS232::kQuietMinimum);
}

// What keeps a device from opening that the system can tell before trying: these reasons are
// clearer than what the open reports.
std::optional<LineFailure::Kind> DeviceProblem(const QString& device)
{
    if (device.isEmpty()) // a link that leads nowhere
        return LineFailure::Kind::NoDevice;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat status {
    };
    if (::stat(path.constData(), &status) != 0)
        return LineFailure::Kind::NoDevice;
    if (!S_ISCHR(status.st_mode))
        return LineFailure::Kind::NotADevice;
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return LineFailure::Kind::AccessDenied;
#endif
    return std::nullopt;
}

LineFailure::Kind KindOfOpenError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LineFailure::Kind::NoDevice;
    // The rights were looked at before the open, so a refusal now means that somebody else
    // holds the device: its lock file, or an exclusive open.
    case QSerialPort::PermissionError:
        return LineFailure::Kind::InUse;
    case QSerialPort::UnsupportedOperationError:
        return LineFailure::Kind::UnsupportedSetting;
    default:
        return LineFailure::Kind::Other;
    }
}

// Every QtRS232 that lives. When the program ends by exit() without unwinding, as Qt ends it
// when the connection to the display breaks, their ports are closed at exit: a port left open
// keeps its lock file, and the device stays refused to everybody until the lock is removed.
std::set<QtRS232*>& LiveLibraries()
{
    static std::set<QtRS232*> libraries;
    return libraries;
}

void CloseEveryPortAtExit()
{
    for (QtRS232* library : LiveLibraries())
        library->CloseAll();
}

} // namespace

QtRS232::QtRS232()
{
    LiveLibraries().insert(this);
    // Registered after the set came into being, so it runs before the set is destroyed.
    [[maybe_unused]] static const bool registered = std::atexit(&CloseEveryPortAtExit) == 0;
}

QtRS232::~QtRS232()
{
    LiveLibraries().erase(this);
}

void QtRS232::CloseAll()
{
    for (Line& line : m_lines)
        Close(line);
}

void QtRS232::BindPort(std::int16_t port, const QString& device)
{
    if (port >= 1 && port <= kPorts)
        m_lines[port].bound = device;
}

QtRS232::Line* QtRS232::OpenLine(std::int16_t port)
{
    if (port < 1 || port > kPorts)
        return nullptr;
    Line& line = m_lines[port];
    return line.device && line.device->isOpen() ? &line : nullptr;
}

void QtRS232::Close(Line& line)
{
    if (line.device && line.device->isOpen())
        line.device->close();
    line.chunk.clear();
    line.next = 0;
}

QSerialPort& QtRS232::Device(Line& line)
{
    if (line.device)
        return *line.device;
    line.device = std::make_unique<QSerialPort>();
    QSerialPort* device = line.device.get();
    QObject::connect(
        device, &QSerialPort::readyRead, device, [&line] { line.lastArrival = Clock::now(); });
    // A device that goes away (an adapter unplugged) keeps reporting read errors at full speed
    // while the port stays open, so the port is closed on the first one.
    QObject::connect(device, &QSerialPort::errorOccurred, device,
        [&line, device](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
                return;
            line.failure.kind = LineFailure::Kind::Disconnected;
            line.failure.detail = device->errorString();
            Close(line);
        });
    return *device;
}

std::int16_t QtRS232::OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
    std::int16_t dataBits, std::int16_t stopBits, std::int16_t /*fixed100*/,
    std::int16_t /*bufferSetting*/)
{
    if (port < 1 || port > kPorts)
        return 0;
    Line& line = m_lines[port];
    // Qt locks the device against a second handle, so a port that is open already is closed
    // and opened afresh with the new settings.
    Close(line);

    const QString path = !line.bound.isEmpty() ? line.bound
        : line.opened.isEmpty()                ? DeviceForPort(port)
                                               : DeviceToReopen(port, line.opened);
    line.failure = { LineFailure::Kind::None, path, {} };
    if (const auto problem = DeviceProblem(path)) {
        line.failure.kind = *problem;
        return 0;
    }
    const auto parityValue = ParityFromCode(parity);
    const auto stopBitsValue = StopBitsFromCode(stopBits);
    const auto dataBitsValue = DataBitsFromCode(dataBits);
    if (baudRate <= 0 || !parityValue || !stopBitsValue || !dataBitsValue) {
        line.failure.kind = LineFailure::Kind::UnsupportedSetting;
        line.failure.detail = RefusedSettings(baudRate, parity, dataBits, stopBits);
        return 0;
    }

    QSerialPort& device = Device(line);
    // Every setting is made before the open: a pseudo-terminal rejects some once it is open.
    device.setPortName(path);
    device.setBaudRate(baudRate);
    device.setParity(*parityValue);
    device.setDataBits(*dataBitsValue);
    device.setStopBits(*stopBitsValue);
    device.setFlowControl(QSerialPort::NoFlowControl);
    device.setReadBufferSize(kReadBufferBytes);
    if (!device.open(QIODevice::ReadWrite)) {
        line.failure.kind = KindOfOpenError(device.error());
        line.failure.detail = device.errorString();
        return 0;
    }
    // Whatever the line held before this start belongs to no reading of it.
    device.clear();
    line.opened = path;
    line.quiet = QuietTime(baudRate, parity, dataBits, stopBits);
    return 1;
}

std::int16_t QtRS232::READBYTE(std::int16_t port)
{
    Line* line = OpenLine(port);
    if (!line)
        return -1;
    if (line->next == line->chunk.size()) {
        QSerialPort& device = *line->device;
        if (device.bytesAvailable() == 0 && !device.waitForReadyRead(0)) {
            // Nothing waiting is reported as a time-out, which is no fault; a read error has
            // closed the port by now.
            if (device.isOpen())
                device.clearError();
            return -1;
        }
        const bool quiet = Clock::now() - line->lastArrival >= line->quiet;
        if (!quiet && device.bytesAvailable() <= kSettleBytes)
            return -1;
        line->chunk = device.read(device.bytesAvailable());
        line->next = 0;
        if (line->chunk.isEmpty())
            return -1;
    }
    return static_cast<unsigned char>(line->chunk[line->next++]);
}

std::int16_t QtRS232::CLOSECOM(std::int16_t port)
{
    if (port < 1 || port > kPorts)
        return 0;
    m_lines[port].failure = {};
    m_lines[port].opened.clear();
    Line* line = OpenLine(port);
    if (!line)
        return 0;
    Close(*line);
    return 1;
}

std::int16_t QtRS232::DTR(std::int16_t port, std::int16_t state)
{
    Line* line = OpenLine(port);
    // A pseudo-terminal has no modem lines; the failure is harmless and no caller looks at it.
    const bool done = line && line->device->setDataTerminalReady(state != 0);
    if (line)
        line->device->clearError();
    return done ? 1 : 0;
}

std::int16_t QtRS232::RTS(std::int16_t port, std::int16_t state)
{
    Line* line = OpenLine(port);
    const bool done = line && line->device->setRequestToSend(state != 0);
    if (line)
        line->device->clearError();
    return done ? 1 : 0;
}

LineFailure QtRS232::LastFailure(std::int16_t port) const
{
    if (port < 1 || port > kPorts)
        return {};
    return m_lines[port].failure;
}

} // namespace hydravelon
