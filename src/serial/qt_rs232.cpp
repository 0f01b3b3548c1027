// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_rs232.h"

#include "line_reader.h"
#include "port_location.h"

#include <QFile>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <algorithm>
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
// keeps its lock file, and the device stays refused to everybody until the lock is removed. The
// reader's thread is ended there too, before the statics it uses go.
std::set<QtRS232*>& LiveLibraries()
{
    static std::set<QtRS232*> libraries;
    return libraries;
}

void CloseEveryPortAtExit()
{
    for (QtRS232* library : LiveLibraries())
        library->Shutdown();
}

} // namespace

// The devices, on the reader's thread: reads what each line delivers as it comes, stamps it and
// cuts it into frames.
class QtRS232::Reader final : public QObject
{
public:
    explicit Reader(QtRS232& library)
        : m_library(library)
    {
    }

    struct Settings {
        QString path;
        std::int32_t baudRate = 0;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        std::chrono::microseconds quiet {};
    };

    // Empty when it opened; otherwise why not (the caller names the device).
    std::optional<LineFailure> Open(int port, const Settings& settings)
    {
        Close(port);
        Line& line = m_lines[port];
        QSerialPort& device = Device(port);
        // Every setting is made before the open: a pseudo-terminal rejects some once it is open.
        device.setPortName(settings.path);
        device.setBaudRate(settings.baudRate);
        device.setParity(settings.parity);
        device.setDataBits(settings.dataBits);
        device.setStopBits(settings.stopBits);
        device.setFlowControl(QSerialPort::NoFlowControl);
        device.setReadBufferSize(kReadBufferBytes);
        if (!device.open(QIODevice::ReadWrite))
            return LineFailure { KindOfOpenError(device.error()), {}, device.errorString() };
        // Whatever the line held before this start belongs to no reading of it.
        device.clear();
        line.reader->Restart(settings.quiet);
        return std::nullopt;
    }

    // Whether the port was open.
    bool Close(int port)
    {
        Line& line = m_lines[port];
        if (line.reader)
            line.reader->Clear();
        if (line.quietTimer)
            line.quietTimer->stop();
        if (!line.device || !line.device->isOpen())
            return false;
        line.device->close();
        return true;
    }

    bool SetDataTerminalReady(int port, bool state)
    {
        QSerialPort* device = OpenDevice(port);
        // A pseudo-terminal has no modem lines; the failure is harmless and no caller looks at
        // it.
        const bool done = device && device->setDataTerminalReady(state);
        if (device)
            device->clearError();
        return done;
    }

    bool SetRequestToSend(int port, bool state)
    {
        QSerialPort* device = OpenDevice(port);
        const bool done = device && device->setRequestToSend(state);
        if (device)
            device->clearError();
        return done;
    }

    // Takes what waits on the line, unless too many frames wait for the caller already.
    void Receive(int port)
    {
        QSerialPort* device = OpenDevice(port);
        if (!device || m_library.HoldBack(port))
            return;
        m_lines[port].reader->Receive();
        Cut(port);
    }

    // Everything goes while the thread still runs: the devices' notifiers belong to it.
    void Clear()
    {
        for (Line& line : m_lines) {
            line.quietTimer.reset();
            line.reader.reset();
            line.device.reset();
        }
    }

private:
    struct Line {
        std::unique_ptr<QSerialPort> device;
        std::unique_ptr<QTimer> quietTimer; // runs out when the bytes waiting make a frame
        std::unique_ptr<LineReader> reader; // of the device
    };

    QSerialPort* OpenDevice(int port)
    {
        const auto& device = m_lines[port].device;
        return device && device->isOpen() ? device.get() : nullptr;
    }

    QSerialPort& Device(int port)
    {
        Line& line = m_lines[port];
        if (line.device)
            return *line.device;
        line.device = std::make_unique<QSerialPort>();
        line.reader = std::make_unique<LineReader>(*line.device);
        line.quietTimer = std::make_unique<QTimer>();
        line.quietTimer->setSingleShot(true);
        line.quietTimer->setTimerType(Qt::PreciseTimer);
        QSerialPort* device = line.device.get();
        connect(device, &QSerialPort::readyRead, this, [this, port] { Receive(port); });
        connect(line.quietTimer.get(), &QTimer::timeout, this, [this, port] { Quiet(port); });
        // A device that goes away (an adapter unplugged) keeps reporting errors at full speed
        // while the port stays open, so the port is closed on the first one.
        connect(device, &QSerialPort::errorOccurred, this,
            [this, port, device](QSerialPort::SerialPortError error) {
                if (!MeansDeviceLost(error) || !device->isOpen())
                    return;
                const QString detail = device->errorString();
                Close(port);
                m_library.ClosedByReader(port, detail);
            });
        return *device;
    }

    // The quiet time after the last bytes ran out; what the line still has goes on the frame
    // first (LineReader::Quiet).
    void Quiet(int port)
    {
        if (!OpenDevice(port))
            return;
        m_lines[port].reader->Quiet();
        // The device goes when the line is asked and reports it lost.
        if (OpenDevice(port))
            Cut(port);
    }

    // Hands the frames cut to the caller and sets the timer for the bytes that still wait.
    void Cut(int port)
    {
        Line& line = m_lines[port];
        std::deque<Frame> frames = line.reader->TakeFrames();
        if (!frames.empty())
            m_library.FramesCut(port, std::move(frames));
        const auto deadline = line.reader->Deadline();
        if (!deadline) {
            line.quietTimer->stop();
            return;
        }
        // A timer runs in whole milliseconds and may come a little early; then it is set again.
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(*deadline - LineFramer::Clock::now());
        line.quietTimer->start(std::max(left, std::chrono::milliseconds(1)));
    }

    QtRS232& m_library;
    std::array<Line, kPorts + 1> m_lines;
};

QtRS232::QtRS232()
    : m_receiver(std::make_unique<QObject>())
    , m_thread(std::make_unique<QThread>())
    , m_reader(std::make_unique<Reader>(*this))
{
    m_thread->setObjectName(QStringLiteral("hydravelon serial reader"));
    m_reader->moveToThread(m_thread.get());
    m_thread->start();
    LiveLibraries().insert(this);
    // Registered after the set came into being, so it runs before the set is destroyed.
    [[maybe_unused]] static const bool registered = std::atexit(&CloseEveryPortAtExit) == 0;
}

QtRS232::~QtRS232()
{
    Shutdown();
    LiveLibraries().erase(this);
}

template <typename Work> void QtRS232::OnReader(Work work)
{
    if (!m_thread->isRunning())
        return;
    QMetaObject::invokeMethod(m_reader.get(), work, Qt::BlockingQueuedConnection);
}

void QtRS232::CloseAll()
{
    OnReader([this] {
        for (int port = 1; port <= kPorts; ++port)
            m_reader->Close(port);
    });
    const std::lock_guard lock(m_lock);
    for (int port = 1; port <= kPorts; ++port) {
        m_waiting[port] = { false, {}, 0, 0, false, m_waiting[port].failure };
        m_taking[port] = {};
    }
}

void QtRS232::BindPort(std::int16_t port, const QString& device)
{
    if (port >= 1 && port <= kPorts)
        m_bound[port] = device;
}

void QtRS232::Shutdown()
{
    if (!m_thread->isRunning())
        return;
    CloseAll();
    OnReader([this] { m_reader->Clear(); });
    m_thread->quit();
    m_thread->wait();
}

bool QtRS232::MeansDeviceLost(QSerialPort::SerialPortError error)
{
    switch (error) {
    // A device pulled out fails its reads; Qt reports that as a resource error on some systems
    // and as a read error on others.
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        return true;
    default:
        return false;
    }
}

std::int16_t QtRS232::OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
    std::int16_t dataBits, std::int16_t stopBits, std::int16_t /*fixed100*/,
    std::int16_t /*bufferSetting*/)
{
    if (port < 1 || port > kPorts)
        return 0;
    // Qt locks the device against a second handle, so a port that is open already is closed
    // and opened afresh with the new settings.
    OnReader([this, port] { m_reader->Close(port); });
    m_taking[port] = {};
    const QString path = !m_bound[port].isEmpty() ? m_bound[port]
        : m_opened[port].isEmpty()                ? DeviceForPort(port)
                                                  : DeviceToReopen(port, m_opened[port]);
    std::optional<LineFailure> failure;
    const auto parityValue = ParityFromCode(parity);
    const auto stopBitsValue = StopBitsFromCode(stopBits);
    const auto dataBitsValue = DataBitsFromCode(dataBits);
    if (const auto problem = DeviceProblem(path)) {
        failure = LineFailure { *problem, path, {} };
    } else if (baudRate <= 0 || !parityValue || !stopBitsValue || !dataBitsValue) {
        failure = LineFailure { LineFailure::Kind::UnsupportedSetting, path,
            RefusedSettings(baudRate, parity, dataBits, stopBits) };
    } else if (!m_thread->isRunning()) {
        failure = LineFailure { LineFailure::Kind::Other, path, {} };
    } else {
        // Qt locks a device by the name it is opened by: opened by its real path, the device is
        // refused to a second program whichever of its names (a link, by-id) that one was given.
        // The name given stays the one reported.
        const Reader::Settings settings { RealDevice(path), baudRate, *parityValue, *dataBitsValue,
            *stopBitsValue, QuietTime(baudRate, parity, dataBits, stopBits) };
        // The frames of the earlier open go; the reader may cut new ones as soon as it opened.
        {
            const std::lock_guard lock(m_lock);
            m_waiting[port] = { true, {}, 0, 0, false, { LineFailure::Kind::None, path, {} } };
        }
        OnReader([this, port, &settings, &failure] { failure = m_reader->Open(port, settings); });
        if (failure)
            failure->device = path;
    }
    if (!failure)
        m_opened[port] = path;
    const std::lock_guard lock(m_lock);
    if (failure)
        m_waiting[port] = { false, {}, 0, 0, false, *failure };
    return failure ? 0 : 1;
}

std::int16_t QtRS232::READBYTE(std::int16_t port)
{
    if (port < 1 || port > kPorts)
        return -1;
    Taking& taking = m_taking[port];
    if (taking.inFrame) {
        if (taking.next < taking.frame.bytes.size())
            return static_cast<unsigned char>(taking.frame.bytes[taking.next++]);
        // The end of a frame reads as nothing waiting, so that one drain takes one reading.
        taking.inFrame = false;
        taking.frame.bytes.clear();
        return -1;
    }
    bool resume = false;
    {
        const std::lock_guard lock(m_lock);
        Waiting& waiting = m_waiting[port];
        if (!waiting.open || waiting.frames.empty())
            return -1;
        taking.frame = std::move(waiting.frames.front());
        waiting.frames.pop_front();
        waiting.bytes -= taking.frame.bytes.size();
        waiting.whole -= taking.frame.whole ? 1 : 0;
        resume = waiting.paused;
        waiting.paused = false;
    }
    // The reader stopped taking bytes while too many waited: there is room again.
    if (resume)
        QMetaObject::invokeMethod(
            m_reader.get(), [this, port] { m_reader->Receive(port); }, Qt::QueuedConnection);
    taking.inFrame = true;
    taking.next = 1;
    taking.arrival = taking.frame.arrival;
    return static_cast<unsigned char>(taking.frame.bytes[0]);
}

std::int16_t QtRS232::CLOSECOM(std::int16_t port)
{
    if (port < 1 || port > kPorts)
        return 0;
    bool wasOpen = false;
    OnReader([this, port, &wasOpen] { wasOpen = m_reader->Close(port); });
    m_taking[port] = {};
    m_opened[port].clear();
    const std::lock_guard lock(m_lock);
    m_waiting[port] = {};
    return wasOpen ? 1 : 0;
}

std::int16_t QtRS232::DTR(std::int16_t port, std::int16_t state)
{
    if (port < 1 || port > kPorts)
        return 0;
    bool done = false;
    OnReader(
        [this, port, state, &done] { done = m_reader->SetDataTerminalReady(port, state != 0); });
    return done ? 1 : 0;
}

std::int16_t QtRS232::RTS(std::int16_t port, std::int16_t state)
{
    if (port < 1 || port > kPorts)
        return 0;
    bool done = false;
    OnReader([this, port, state, &done] { done = m_reader->SetRequestToSend(port, state != 0); });
    return done ? 1 : 0;
}

LineFailure QtRS232::LastFailure(std::int16_t port) const
{
    if (port < 1 || port > kPorts)
        return {};
    const std::lock_guard lock(m_lock);
    return m_waiting[port].failure;
}

bool QtRS232::ReadingWaits(std::int16_t port) const
{
    if (port < 1 || port > kPorts)
        return false;
    const std::lock_guard lock(m_lock);
    const Waiting& waiting = m_waiting[port];
    return waiting.open && waiting.whole > 0;
}

std::optional<std::chrono::steady_clock::time_point> QtRS232::FrameArrival(std::int16_t port) const
{
    if (port < 1 || port > kPorts)
        return std::nullopt;
    return m_taking[port].arrival;
}

void QtRS232::WhenReadingWaits(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void QtRS232::FramesCut(int port, std::deque<Frame> frames)
{
    bool tell = false;
    {
        const std::lock_guard lock(m_lock);
        Waiting& waiting = m_waiting[port];
        if (!waiting.open)
            return;
        for (Frame& frame : frames) {
            tell = tell || frame.whole;
            waiting.bytes += frame.bytes.size();
            waiting.whole += frame.whole ? 1 : 0;
            waiting.frames.push_back(std::move(frame));
        }
        // One call takes every reading that waits, so one is enough until it ran.
        tell = tell && !std::exchange(m_newsPosted, true);
    }
    if (tell)
        QMetaObject::invokeMethod(
            m_receiver.get(), [this] { TellCaller(); }, Qt::QueuedConnection);
}

bool QtRS232::HoldBack(int port)
{
    const std::lock_guard lock(m_lock);
    Waiting& waiting = m_waiting[port];
    waiting.paused
        = waiting.bytes >= kMaxBytesWaiting || waiting.frames.size() >= kMaxFramesWaiting;
    return waiting.paused;
}

void QtRS232::ClosedByReader(int port, const QString& detail)
{
    const std::lock_guard lock(m_lock);
    Waiting& waiting = m_waiting[port];
    waiting = { false, {}, 0, 0, false,
        { LineFailure::Kind::Disconnected, waiting.failure.device, detail } };
}

void QtRS232::TellCaller()
{
    {
        const std::lock_guard lock(m_lock);
        m_newsPosted = false;
    }
    // A copy: the handler may replace itself.
    if (const std::function<void()> handler = m_handler)
        handler();
}

} // namespace hydravelon
