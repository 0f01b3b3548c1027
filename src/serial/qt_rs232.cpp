// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_rs232.h"

#include "line_reader.h"
#include "port_location.h"
#include "posted_call.h"
#include "qt_rs232_system.h"
#include "reader_thread_system.h"

#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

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

// The settings the line cannot take, as LineFailure::Refused flags.
unsigned RefusedSettings(const LineSettings& settings)
{
    unsigned refused = 0;
    if (settings.baudRate <= 0)
        refused |= LineFailure::kBaudRate;
    if (!ParityFromCode(settings.parity))
        refused |= LineFailure::kParity;
    if (!DataBitsFromCode(settings.dataBits))
        refused |= LineFailure::kDataBits;
    if (!StopBitsFromCode(settings.stopBits))
        refused |= LineFailure::kStopBits;
    return refused;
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
        std::chrono::microseconds character {};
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
        line.reader->Restart(settings.quiet, settings.character);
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
    // A reader that runs late cannot tell where the line fell quiet; where the system lets it, it
    // runs ahead of the machine's other work.
    OnReader([this] { m_readerPriority = system::RaiseThreadPriority(); });
    system::ShutDownAtExit(*this);
}

QtRS232::~QtRS232()
{
    Shutdown();
    system::NoLongerAtExit(*this);
}

// Runs the work on the reader's thread and waits for it. The work is handed over and waited for
// under a std::mutex made before the thread started, rather than through Qt's blocking
// connection, whose semaphore ThreadSanitizer cannot see: so it sees what the caller set up
// before and what the work wrote. The waiter is told when the call has run, or when Qt throws it
// away unrun, as its blocking connection does. One call at a time.
template <typename Work> void QtRS232::OnReader(Work work)
{
    if (!m_thread->isRunning())
        return;
    if (QThread::currentThread() == m_thread.get()) {
        work();
        return;
    }
    std::unique_lock lock(m_readerCall);
    m_readerCallEnded.wait(lock, [this] { return m_readerCallsEnded == m_readerCalls; });
    const std::uint64_t number = ++m_readerCalls;
    m_readerWork = [&work] { work(); };
    lock.unlock();
    struct Unrun {
        std::uint64_t number;
        void operator()(QtRS232* line) const { line->EndReaderCall(number, false); }
    };
    std::unique_ptr<QtRS232, Unrun> whenGone(this, Unrun { number });
    PostCall(m_reader.get(),
        [number, whenGone = std::move(whenGone)] { whenGone->EndReaderCall(number, true); });
    lock.lock();
    m_readerCallEnded.wait(lock, [this, number] { return m_readerCallsEnded >= number; });
}

void QtRS232::EndReaderCall(std::uint64_t number, bool run)
{
    const std::lock_guard lock(m_readerCall);
    if (m_readerCallsEnded >= number)
        return;
    if (run)
        m_readerWork();
    m_readerWork = nullptr;
    m_readerCallsEnded = number;
    m_readerCallEnded.notify_all();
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

LineOpening QtRS232::Open(const LineSettings& asked)
{
    const std::int16_t port = asked.port;
    if (port < 1 || port > kPorts)
        return {};
    // Qt locks the device against a second handle, so a port that is open already is closed
    // and opened afresh with the new settings.
    OnReader([this, port] { m_reader->Close(port); });
    const QString path = !m_bound[port].isEmpty() ? m_bound[port]
        : m_opened[port].isEmpty()                ? DeviceForPort(port)
                                                  : DeviceToReopen(port, m_opened[port]);
    std::optional<LineFailure> failure;
    const auto parity = ParityFromCode(asked.parity);
    const auto stopBits = StopBitsFromCode(asked.stopBits);
    const auto dataBits = DataBitsFromCode(asked.dataBits);
    if (const auto problem = system::DeviceProblem(path)) {
        failure = LineFailure { *problem, path, {}, 0, asked };
    } else if (const unsigned refused = RefusedSettings(asked); refused != 0) {
        failure = LineFailure { LineFailure::Kind::UnsupportedSetting, path, {}, refused, asked };
    } else if (!m_thread->isRunning()) {
        failure = LineFailure { LineFailure::Kind::Other, path, {}, 0, asked };
    } else {
        // Qt locks a device by the name it is opened by: opened by its real path, the device is
        // refused to a second program whichever of its names (a link, by-id) that one was given.
        // The name given stays the one reported.
        const Reader::Settings settings { RealDevice(path), asked.baudRate, *parity, *dataBits,
            *stopBits, QuietTime(asked.baudRate, asked.parity, asked.dataBits, asked.stopBits),
            CharacterTime(asked.baudRate, asked.parity, asked.dataBits, asked.stopBits) };
        // The frames of the earlier open go; the reader may cut new ones as soon as it opened.
        {
            const std::lock_guard lock(m_lock);
            m_waiting[port] = { true, {}, 0, 0, false, { LineFailure::Kind::None, path, {} } };
        }
        OnReader([this, port, &settings, &failure] { failure = m_reader->Open(port, settings); });
        if (failure) {
            failure->device = path;
            failure->settings = asked;
        }
    }
    if (!failure)
        m_opened[port] = path;
    const std::lock_guard lock(m_lock);
    if (failure)
        m_waiting[port] = { false, {}, 0, 0, false, *failure };
    return { !failure, path, failure.value_or(LineFailure {}) };
}

std::optional<Frame> QtRS232::TakeFrame(std::int16_t port, FrameTake take)
{
    if (port < 1 || port > kPorts)
        return std::nullopt;
    std::optional<Frame> frame;
    bool resume = false;
    {
        const std::lock_guard lock(m_lock);
        Waiting& waiting = m_waiting[port];
        if (!waiting.open || waiting.frames.empty()
            || (take == FrameTake::UpToReading && waiting.whole == 0))
            return std::nullopt;
        frame = std::move(waiting.frames.front());
        waiting.frames.pop_front();
        waiting.bytes -= frame->bytes.size();
        waiting.whole -= frame->whole ? 1 : 0;
        resume = std::exchange(waiting.paused, false);
    }
    // The reader stopped taking bytes while too many waited: there is room again.
    if (resume)
        PostCall(m_reader.get(), [this, port] { m_reader->Receive(port); });
    return frame;
}

std::int16_t QtRS232::CLOSECOM(std::int16_t port)
{
    if (port < 1 || port > kPorts)
        return 0;
    bool wasOpen = false;
    OnReader([this, port, &wasOpen] { wasOpen = m_reader->Close(port); });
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
        // A piece of a flood is told of too: its taker takes it on a tick of its own.
        tell = !frames.empty();
        for (Frame& frame : frames) {
            waiting.bytes += frame.bytes.size();
            waiting.whole += frame.whole ? 1 : 0;
            waiting.frames.push_back(std::move(frame));
        }
        // One call takes every reading that waits, so one is enough until it ran.
        tell = tell && !std::exchange(m_newsPosted, true);
    }
    if (tell)
        PostCall(m_receiver.get(), [this] { TellCaller(); });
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
    {
        const std::lock_guard lock(m_lock);
        Waiting& waiting = m_waiting[port];
        waiting = { false, {}, 0, 0, false,
            { LineFailure::Kind::Disconnected, waiting.failure.device, detail } };
        if (std::exchange(m_newsPosted, true))
            return;
    }
    // Told at once, so that the caller need not ask on a timer whether the device is still there.
    PostCall(m_receiver.get(), [this] { TellCaller(); });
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
