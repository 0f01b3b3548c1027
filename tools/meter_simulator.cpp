// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// hydravelon-meter-simulator: stands in for the flow meter's microcontroller on a
// pseudo-terminal, so the program can be run and tested without hardware.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <getopt.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int)
{
    stopRequested = 1;
}

// Upper bound on how long we sleep, so a signal that lands just before a sleep starts is still
// noticed promptly.
constexpr int maxSleepMs = 100;

struct Options {
    int port = 1;
    std::string configHome;
    std::optional<std::string> fixedValue;
    long periodMs = 1000;
    bool crlf = false;
    bool flood = false;
    std::optional<double> durationS;
};

void printUsage(std::ostream& out)
{
    out << "Usage: hydravelon-meter-simulator [options]\n"
           "Pretends to be the flow meter's microcontroller on a pseudo-terminal and links it\n"
           "as <config home>/hydravelon/ports/comN, so the program can open COMN.\n"
           "\n"
           "Options:\n"
           "  --port N           COM port number 1..7 (default 1)\n"
           "  --config-home DIR  config home (default $XDG_CONFIG_HOME, else $HOME/.config)\n"
           "  --value X          send this fixed text every period instead of a varying reading\n"
           "  --period-ms MS     time between readings in milliseconds (default 1000)\n"
           "  --crlf             append \"\\r\\n\" after each reading\n"
           "  --flood            send readings back to back as fast as the line takes them\n"
           "                     (for stress tests; --period-ms does not apply)\n"
           "  --duration-s S     stop by itself after S seconds (default: run until stopped)\n"
           "  -h, --help         show this help\n"
           "\n"
           "Stops on SIGINT, SIGTERM or SIGHUP and removes its link.\n";
}

template <typename T> bool parseNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::string defaultConfigHome()
{
    // Relative values are invalid per the XDG base directory rules and must be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.config";
    return {};
}

// Returns the exit code to use when parsing should end the program, or nothing to go on.
std::optional<int> parseOptions(int argc, char** argv, Options& options)
{
    auto bad = [](const std::string& message) {
        std::cerr << "hydravelon-meter-simulator: " << message << "\n\n";
        printUsage(std::cerr);
        return std::optional<int>(2);
    };

    enum Option { port = 1, configHome, value, periodMs, crlf, flood, durationS, help };
    const option longOptions[] = {
        { "port", required_argument, nullptr, port },
        { "config-home", required_argument, nullptr, configHome },
        { "value", required_argument, nullptr, value },
        { "period-ms", required_argument, nullptr, periodMs },
        { "crlf", no_argument, nullptr, crlf },
        { "flood", no_argument, nullptr, flood },
        { "duration-s", required_argument, nullptr, durationS },
        { "help", no_argument, nullptr, help },
        { nullptr, 0, nullptr, 0 },
    };
    opterr = 0; // the messages below say it in the same words as the rest
    optind = 1;
    int option = 0;
    while ((option = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        const std::string_view text = optarg ? optarg : "";
        switch (option) {
        case 'h':
        case help:
            printUsage(std::cout);
            return 0;
        case crlf:
            options.crlf = true;
            break;
        case flood:
            options.flood = true;
            break;
        case port:
            if (!parseNumber(text, options.port) || options.port < 1 || options.port > 7)
                return bad("--port must be a whole number from 1 to 7");
            break;
        case configHome:
            if (text.empty())
                return bad("--config-home must not be empty");
            options.configHome = text;
            break;
        case value:
            if (text.empty())
                return bad("--value must not be empty");
            options.fixedValue = std::string(text);
            break;
        case periodMs:
            if (!parseNumber(text, options.periodMs) || options.periodMs < 1
                || options.periodMs > 24L * 3600 * 1000)
                return bad("--period-ms must be a whole number of milliseconds, at least 1");
            break;
        case durationS: {
            double seconds = 0;
            if (!parseNumber(text, seconds) || !std::isfinite(seconds) || seconds <= 0)
                return bad("--duration-s must be a positive number of seconds");
            options.durationS = seconds;
            break;
        }
        case ':':
            return bad(std::string(argv[optind - 1]) + " needs a value");
        default:
            if (optopt >= port && optopt <= help)
                return bad(std::string("--") + longOptions[optopt - 1].name + " takes no value");
            return bad("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (optind < argc)
        return bad("unexpected argument '" + std::string(argv[optind]) + "'");

    if (options.configHome.empty()) {
        options.configHome = defaultConfigHome();
        if (options.configHome.empty()) {
            std::cerr << "hydravelon-meter-simulator: cannot tell the config home; use "
                         "--config-home\n";
            return 1;
        }
    }
    return std::nullopt;
}

// A slow, smooth wander around 57 Hz: the velocity term keeps successive readings close, the pull
// towards the centre keeps it from drifting off to one edge for long.
class Reading
{
public:
    Reading()
        : m_random(std::random_device {}())
    {
    }

    long next()
    {
        std::normal_distribution<double> kick(0.0, 0.6);
        m_velocity = 0.8 * m_velocity + kick(m_random) + 0.02 * (centre - m_value);
        m_value += m_velocity;
        if (m_value < low) {
            m_value = low;
            m_velocity = std::abs(m_velocity);
        } else if (m_value > high) {
            m_value = high;
            m_velocity = -std::abs(m_velocity);
        }
        // A pulse counter reports whole hertz.
        return std::lround(m_value);
    }

private:
    static constexpr double centre = 57.0;
    static constexpr double low = 40.0;
    static constexpr double high = 75.0;

    std::mt19937 m_random;
    double m_value = centre;
    double m_velocity = 0.0;
};

void sleepMs(int ms)
{
    // A signal cuts this short, which is what we want.
    if (ms > 0)
        poll(nullptr, 0, ms);
}

// The far end may write to us (commands, or echo if it turned echo back on). A microcontroller
// that ignores input still consumes it, so discard it rather than let the reader's writes stall.
void drainInput(int master)
{
    char buffer[1024];
    while (read(master, buffer, sizeof buffer) > 0) { }
}

// Tells whether someone has the slave side open. Writing while nobody does would only pile up
// readings for whoever opens the port next.
class ReaderWatch
{
public:
    ReaderWatch(int master, std::string slaveName)
        : m_master(master)
        , m_slaveName(std::move(slaveName))
    {
    }

    // Also reports POLLOUT, for callers that want to wait for room on the line.
    bool present(int timeoutMs, short& revents)
    {
        pollfd pfd { m_master, POLLOUT, 0 };
        if (poll(&pfd, 1, timeoutMs) < 0) {
            revents = 0;
            return m_hadReader;
        }
        revents = pfd.revents;
        bool reader = !(pfd.revents & POLLHUP);
        if (m_hadReader && !reader)
            discardBacklog();
        m_hadReader = reader;
        return reader;
    }

    bool present()
    {
        short revents = 0;
        return present(0, revents);
    }

private:
    // Whatever the last reader left unread would otherwise greet the next one, often starting
    // mid-reading. A real serial adapter drops data while the port is closed, so do the same.
    void discardBacklog()
    {
        int slave = ::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0)
            return;
        tcflush(slave, TCIFLUSH);
        close(slave);
    }

    int m_master;
    std::string m_slaveName;
    bool m_hadReader = false;
};

bool isTransientWriteError(int error)
{
    // EIO: the reader closed between our poll() and write().
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EIO;
}

class PortLink
{
public:
    PortLink(fs::path link, std::string target)
        : m_link(std::move(link))
        , m_target(std::move(target))
    {
    }

    bool create()
    {
        std::error_code ec;
        fs::create_directories(m_link.parent_path(), ec);
        if (ec) {
            std::cerr << "hydravelon-meter-simulator: cannot create "
                      << m_link.parent_path().string() << ": " << ec.message() << "\n";
            return false;
        }

        auto status = fs::symlink_status(m_link, ec);
        if (fs::exists(status)) {
            if (!fs::is_symlink(status)) {
                std::cerr << "hydravelon-meter-simulator: " << m_link.string()
                          << " exists and is not a symbolic link; leaving it alone\n";
                return false;
            }
            std::cerr << "hydravelon-meter-simulator: replacing existing link " << m_link.string()
                      << " -> " << fs::read_symlink(m_link, ec).string() << "\n";
        }

        // Link under a temporary name and rename over: the port never disappears for a program
        // that is watching the folder.
        fs::path temporary = m_link;
        temporary.replace_filename(
            "." + m_link.filename().string() + ".tmp" + std::to_string(getpid()));
        fs::remove(temporary, ec);
        if (symlink(m_target.c_str(), temporary.c_str()) != 0) {
            std::cerr << "hydravelon-meter-simulator: cannot create link " << temporary.string()
                      << ": " << std::strerror(errno) << "\n";
            return false;
        }
        if (std::rename(temporary.c_str(), m_link.c_str()) != 0) {
            std::cerr << "hydravelon-meter-simulator: cannot create link " << m_link.string()
                      << ": " << std::strerror(errno) << "\n";
            unlink(temporary.c_str());
            return false;
        }
        m_created = true;
        return true;
    }

    ~PortLink()
    {
        if (!m_created)
            return;
        // Another simulator may have taken the port over since; its link is not ours to remove.
        std::error_code ec;
        if (fs::read_symlink(m_link, ec) == fs::path(m_target) && !ec)
            unlink(m_link.c_str());
    }

    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

private:
    fs::path m_link;
    std::string m_target;
    bool m_created = false;
};

class Pty
{
public:
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }

    bool open()
    {
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::cerr << "hydravelon-meter-simulator: openpty: " << std::strerror(errno) << "\n";
            return false;
        }

        char name[256];
        bool ok = ptsname_r(master, name, sizeof name) == 0;
        if (ok)
            slaveName = name;

        // The tty keeps these settings while our master is open, so a reader that does not
        // configure the line still gets the bytes unchanged.
        termios settings {};
        if (ok && tcgetattr(slave, &settings) == 0) {
            cfmakeraw(&settings);
            ok = tcsetattr(slave, TCSANOW, &settings) == 0;
        } else {
            ok = false;
        }
        if (!ok)
            std::cerr << "hydravelon-meter-simulator: setting up the pseudo-terminal: "
                      << std::strerror(errno) << "\n";
        // Holding the slave open ourselves would hide whether a real reader is there.
        close(slave);

        int flags = fcntl(master, F_GETFL);
        if (ok && (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)) {
            std::cerr << "hydravelon-meter-simulator: fcntl: " << std::strerror(errno) << "\n";
            ok = false;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
        return ok;
    }

    int master = -1;
    std::string slaveName;
};

bool installSignalHandlers()
{
    struct sigaction action {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the signal must cut a sleep short.
    action.sa_flags = 0;
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

class Deadline
{
public:
    explicit Deadline(std::optional<double> seconds)
    {
        if (seconds)
            m_end = Clock::now()
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(*seconds));
    }

    bool passed() const { return m_end && Clock::now() >= *m_end; }

    // Milliseconds left, capped so callers can use it directly as a sleep.
    int capMs(int ms) const
    {
        if (!m_end)
            return ms;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_end - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, ms));
    }

private:
    std::optional<Clock::time_point> m_end;
};

// Returns false on an error that is worth stopping for.
bool runPeriodic(const Options& options, int master, ReaderWatch& readers, const Deadline& deadline)
{
    Reading reading;
    const auto period = std::chrono::milliseconds(options.periodMs);
    auto nextSend = Clock::now();
    // A reading only partly taken by the line; finished first so the reader never sees two
    // readings run into each other mid-number.
    std::string pending;

    while (!stopRequested && !deadline.passed()) {
        drainInput(master);
        // Checked on every wake-up, not only when sending, so a reader that closes and reopens
        // within one period still starts clean.
        if (!readers.present())
            pending.clear();

        auto now = Clock::now();
        if (now < nextSend) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextSend - now).count();
            sleepMs(deadline.capMs(static_cast<int>(std::min<long long>(wait, maxSleepMs))));
            continue;
        }
        nextSend += period;
        // After a suspend or a long stall, pick up the rhythm again instead of bursting.
        if (nextSend < now)
            nextSend = now + period;

        std::string text
            = options.fixedValue ? *options.fixedValue : std::to_string(reading.next());
        if (options.crlf)
            text += "\r\n";

        if (!readers.present()) {
            pending.clear();
            continue;
        }

        bool dropReading = false;
        while (!pending.empty()) {
            ssize_t written = write(master, pending.data(), pending.size());
            if (written <= 0) {
                if (written < 0 && !isTransientWriteError(errno)) {
                    std::cerr << "hydravelon-meter-simulator: write: " << std::strerror(errno)
                              << "\n";
                    return false;
                }
                dropReading = true;
                break;
            }
            pending.erase(0, static_cast<size_t>(written));
        }
        if (dropReading)
            continue;

        ssize_t written = write(master, text.data(), text.size());
        if (written < 0) {
            if (!isTransientWriteError(errno)) {
                std::cerr << "hydravelon-meter-simulator: write: " << std::strerror(errno) << "\n";
                return false;
            }
            // Buffer full: a real device would simply lose this reading too.
            continue;
        }
        pending = text.substr(static_cast<size_t>(written));
    }
    return true;
}

bool runFlood(const Options& options, int master, ReaderWatch& readers, const Deadline& deadline)
{
    std::string unit = options.fixedValue ? *options.fixedValue : std::string("57");
    if (options.crlf)
        unit += "\r\n";

    // Large enough to keep the line busy, and a whole number of readings so chunks join cleanly.
    std::string chunk;
    while (chunk.size() < 4096)
        chunk += unit;
    // Where in a reading the last write stopped, so the byte stream stays "5757..." across partial
    // writes.
    size_t phase = 0;

    while (!stopRequested && !deadline.passed()) {
        drainInput(master);

        short revents = 0;
        if (!readers.present(deadline.capMs(maxSleepMs / 2), revents)) {
            // poll() reports the hang-up at once and would spin; a new reader should start at the
            // beginning of a reading.
            phase = 0;
            sleepMs(deadline.capMs(maxSleepMs));
            continue;
        }
        if (!(revents & POLLOUT))
            continue;

        ssize_t written = write(master, chunk.data() + phase, chunk.size() - phase);
        if (written < 0) {
            if (!isTransientWriteError(errno)) {
                std::cerr << "hydravelon-meter-simulator: write: " << std::strerror(errno) << "\n";
                return false;
            }
            continue;
        }
        phase = (phase + static_cast<size_t>(written)) % unit.size();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto exitCode = parseOptions(argc, argv, options))
        return *exitCode;

    if (!installSignalHandlers()) {
        std::cerr << "hydravelon-meter-simulator: sigaction: " << std::strerror(errno) << "\n";
        return 1;
    }

    Pty pty;
    if (!pty.open())
        return 1;

    const fs::path linkPath = fs::path(options.configHome) / "hydravelon" / "ports"
        / ("com" + std::to_string(options.port));
    PortLink link(linkPath, pty.slaveName);
    if (!link.create())
        return 1;

    std::cout << "COM" << options.port << " -> " << pty.slaveName << " (link: " << linkPath.string()
              << ")" << std::endl;

    ReaderWatch readers(pty.master, pty.slaveName);
    Deadline deadline(options.durationS);
    bool ok = options.flood ? runFlood(options, pty.master, readers, deadline)
                            : runPeriodic(options, pty.master, readers, deadline);
    return ok ? 0 : 1;
}
