// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "form1.h"
#include "prefix_lock.h"
#include "qt_translations.h"
#include "wait_for.h"
#include "window_lookup.h"
#include "window_program.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace hydravelon
{
namespace
{

using testing::WaitFor;

// An item's text as the user reads it: "&Kopírovat\tCtrl+C" is "Kopírovat".
QString Readable(QString text)
{
    // section keeps what comes before the first tab, or the whole text when there is none, and
    // every ampersand is dropped.
    return text.section(u'\t', 0, 0).remove(u'&');
}

// Calls `look` on the first widget of type T that comes up as a modal dialog or a popup while
// `open` runs, then closes it.
template <typename T, typename Look> bool WhileOpen(const std::function<void()>& open, Look look)
{
    // seen makes look run on the first match only; later ticks that still find the widget before
    // it has closed return at once.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A popup, such as a context menu, is looked for before a modal dialog, such as a file
        // dialog.
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        auto* widget = qobject_cast<T*>(up);
        if (!widget || seen)
            return;
        seen = true;
        look(*widget);
        // Closing the widget ends the event loop that opening it started, so open() returns and
        // the test goes on.
        widget->close();
    });
    // The timer fires only while open() runs an event loop of its own, as a modal dialog or a
    // popup menu does; when nothing opens, open() returns with no tick and the result is false.
    poll.start(50);
    open();
    return seen;
}

// Members are built in the order written: the Czech Qt catalogue before the window, and the fake
// line before the Form1 given it. Members are destroyed in reverse, so the line also outlives the
// window.
class QtTextsInCzech : public ::testing::Test
{
protected:
    QtTranslations czech { QLocale(QLocale::Czech, QLocale::Czechia) };
    testing::FakeRS232 line;
    Form1 form { line, [] {}, QLocale(QLocale::Czech, QLocale::Czechia) };
};

TEST_F(QtTextsInCzech, TheRecordingsFileDialogHasCzechButtonsAndLabels)
{
    // Without the catalogue every check below would fail on English texts, so the test stops here
    // and names the package that provides it.
    ASSERT_TRUE(czech.Loaded()) << "Qt's Czech catalogue (qt6-translations-l10n) is missing";
    form.show();
    form.OpenRecordWindow();
    // RecordWindowOf looks the window up by its object name among all top-level widgets, shown or
    // hidden.
    QWidget* record = testing::RecordWindowOf();
    ASSERT_NE(record, nullptr);
    auto* recordButton = record->findChild<QPushButton*>(QStringLiteral("Record"));
    ASSERT_NE(recordButton, nullptr);

    QStringList buttons;
    QStringList labels;
    // Clicking Record brings up a modal file dialog; its button and label texts are gathered while
    // it is open, and then it is closed.
    const bool opened = WhileOpen<QFileDialog>([&] { recordButton->click(); },
        [&](QFileDialog& dialog) {
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                buttons << Readable(button->text());
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                labels << Readable(label->text());
        });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(buttons.contains(u"Uložit")) << buttons.join(u", ").toStdString();
    EXPECT_TRUE(buttons.contains(u"Zrušit")) << buttons.join(u", ").toStdString();
    // The labels keep their colons, as the dialog shows them.
    for (const char16_t* label : { u"Hledat v:", u"Název souboru:", u"Soubory typu:" })
        EXPECT_TRUE(labels.contains(QString::fromUtf16(label))) << labels.join(u", ").toStdString();
    // Qt's English texts must be absent from both lists, so a dialog with Czech buttons beside an
    // English label still fails.
    for (const char16_t* english : { u"Save", u"Cancel", u"Look in:", u"File name:" }) {
        EXPECT_FALSE(buttons.contains(QString::fromUtf16(english)));
        EXPECT_FALSE(labels.contains(QString::fromUtf16(english)));
    }
}

// "Otevřít záznam…" asks for the file in Czech too.
TEST_F(QtTextsInCzech, TheFileDialogOfARecordingToOpenIsCzech)
{
    ASSERT_TRUE(czech.Loaded()) << "Qt's Czech catalogue (qt6-translations-l10n) is missing";
    form.show();
    form.OpenRecordWindow();
    QWidget* record = testing::RecordWindowOf();
    ASSERT_NE(record, nullptr);
    QString title;
    QStringList buttons;
    const bool opened = WhileOpen<QFileDialog>(
        [&] { testing::Control<QPushButton>(*record, "OpenRecording")->click(); },
        [&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                buttons << Readable(button->text());
        });
    ASSERT_TRUE(opened);
    // The expected title lacks the ellipsis of "Otevřít záznam…".
    EXPECT_EQ(title, u"Otevřít záznam");
    EXPECT_TRUE(buttons.contains(u"Otevřít")) << buttons.join(u", ").toStdString();
    EXPECT_TRUE(buttons.contains(u"Zrušit")) << buttons.join(u", ").toStdString();
    EXPECT_FALSE(buttons.contains(u"Open")) << buttons.join(u", ").toStdString();
}

TEST_F(QtTextsInCzech, AReadOutsStandardMenuIsCzech)
{
    ASSERT_TRUE(czech.Loaded());
    form.show();
    auto* text1 = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(text1, nullptr);
    QStringList items;
    const bool opened = WhileOpen<QMenu>(
        [&] {
            // A synthetic mouse context-menu event at 4,4 inside Text1, with the matching global
            // position, makes the line edit build and run its menu.
            QContextMenuEvent click(
                QContextMenuEvent::Mouse, QPoint(4, 4), text1->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(text1, &click);
        },
        [&](QMenu& menu) {
            // Separators are left out, so the joined list holds the items alone.
            for (const QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    items << Readable(action->text());
            }
        });
    ASSERT_TRUE(opened);
    // One item, "Průběh měření…", comes first, followed by seven items in Czech.
    EXPECT_EQ(items.join(u" | ").toStdString(),
        "Průběh měření… | Zpět | Znovu | Vyjmout | Kopírovat | Vložit | Smazat | Vybrat vše");
}

// A case for DisplayAvailable: Qt's command-line arguments, the environment as name and value
// pairs, and the expected answer.
struct DisplayCase {
    const char* name;
    QStringList arguments;
    std::vector<std::pair<const char*, const char*>> environment;
    bool available;
};

// Gives gtest the case's name to print in place of the bytes of the struct.
void PrintTo(const DisplayCase& display, std::ostream* out)
{
    *out << display.name;
}

class Display : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(Display, IsThereWhenThePlatformQtWillUseHasOne)
{
    // A default QProcessEnvironment is empty, so only the case's variables count and the machine's
    // own DISPLAY cannot change the answer.
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().environment)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    EXPECT_EQ(DisplayAvailable(GetParam().arguments, environment), GetParam().available);
}

// The rules these cases pin down: an empty DISPLAY counts as none; a -platform option wins over
// QT_QPA_PLATFORM; only the name before a colon counts, so xcb:nograb still needs DISPLAY;
// "xcb;offscreen" counts as available; wayland-egl is left to Qt; a -platform with no name after
// it gives no display. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, Display,
    ::testing::Values(DisplayCase { "Nothing", {}, {}, false },
        DisplayCase { "X11", {}, { { "DISPLAY", ":0" } }, true },
        DisplayCase { "Wayland", {}, { { "WAYLAND_DISPLAY", "wayland-0" } }, true },
        DisplayCase { "EmptyDisplay", {}, { { "DISPLAY", "" } }, false },
        DisplayCase { "OffscreenByEnvironment", {}, { { "QT_QPA_PLATFORM", "offscreen" } }, true },
        DisplayCase { "OffscreenByOption", { u"-platform"_qs, u"offscreen"_qs }, {}, true },
        DisplayCase { "OffscreenByLongOption", { u"--platform"_qs, u"offscreen"_qs }, {}, true },
        DisplayCase { "OptionOverEnvironment", { u"-platform"_qs, u"xcb"_qs },
            { { "QT_QPA_PLATFORM", "offscreen" } }, false },
        DisplayCase { "X11WithoutDisplay", {}, { { "QT_QPA_PLATFORM", "xcb" } }, false },
        DisplayCase { "WaylandIsLeftToQt", {}, { { "QT_QPA_PLATFORM", "wayland-egl" } }, true },
        DisplayCase { "X11OrOffscreen", {}, { { "QT_QPA_PLATFORM", "xcb;offscreen" } }, true },
        DisplayCase { "X11WithOptions", {},
            { { "QT_QPA_PLATFORM", "xcb:nograb" }, { "DISPLAY", ":0" } }, true },
        DisplayCase {
            "X11WithOptionsWithoutDisplay", {}, { { "QT_QPA_PLATFORM", "xcb:nograb" } }, false },
        DisplayCase {
            "PlatformWithOptions", {}, { { "QT_QPA_PLATFORM", "vnc:size=800x600" } }, true },
        DisplayCase { "PlatformLastWithoutName", { u"-platform"_qs }, {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself, as the user starts it, with the given environment changes.
class RealProgram
{
public:
    RealProgram(const QStringList& arguments,
        const std::vector<std::pair<const char*, const char*>>& changes)
    {
        // The display variables are taken out of the test's own environment, so only `changes` and
        // the arguments decide whether there is a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(QString::fromUtf8(name));
        for (const auto& [name, value] : changes)
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        m_process.setProcessEnvironment(environment);
        // start returns at once; each test waits on the process itself.
        m_process.start(QStringLiteral(HYDRAVELON_PROGRAM), arguments);
    }
    // A program still running is killed and waited for, so a failed test leaves no child behind.
    ~RealProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Whether the program has its handlers of SIGTERM, SIGINT and SIGHUP in place, which it sets
    // once its window is built.
    bool CatchesTerminationSignals() const
    {
        // On Linux the SigCgt line of /proc/PID/status is a hexadecimal mask of the caught
        // signals, with signal n at bit n − 1. SIGHUP 1, SIGINT 2 and SIGTERM 15 give 0x1, 0x2 and
        // 0x4000, so wanted is 0x4003.
        QFile status(u"/proc/" + QString::number(m_process.processId()) + u"/status");
        // A process that has ended, or that never started and so has id 0, has no readable file
        // here and counts as not catching.
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("SigCgt:"))
                continue;
            // mid(7) skips the seven characters of "SigCgt:".
            const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const auto bit = [](int signal) { return 1ULL << (signal - 1); };
            const qulonglong wanted = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);
            return (caught & wanted) == wanted;
        }
        // A status without a SigCgt line counts as not catching.
        return false;
    }

    QProcess& Process() { return m_process; }

    // Waits until the window is up and catching the signals, sends `signal` and waits for the
    // end; true when the program ended, whatever its exit.
    ::testing::AssertionResult EndWhenUpWith(int signal)
    {
        if (!m_process.waitForStarted(20000))
            return ::testing::AssertionFailure() << "did not start";
        // Polling stops when the handlers are in place or the program has ended. After 30 seconds
        // with neither, the signal below is sent all the same; its default action then ends the
        // program, and callers see an exit that is not normal.
        WaitFor(
            [&] {
                return CatchesTerminationSignals() || m_process.state() == QProcess::NotRunning;
            },
            30000);
        // An early end is reported together with what the program wrote to its standard error.
        if (m_process.state() != QProcess::Running)
            return ::testing::AssertionFailure() << "ended before its window was up: "
                                                 << m_process.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(30000))
            return ::testing::AssertionFailure() << "did not end on the signal";
        return ::testing::AssertionSuccess();
    }

private:
    QProcess m_process;
};

// A way of starting the window: Qt's options, perhaps with the program's own, and the signal that
// ends it.
struct WindowStart {
    const char* name;
    QStringList arguments;
    int signal;
    const char* qtSays; // what Qt writes when its option reached it, or nothing
};

void PrintTo(const WindowStart& start, std::ostream* out)
{
    *out << start.name;
}

class ProgramWindow : public ::testing::TestWithParam<WindowStart>
{
};

TEST_P(ProgramWindow, OpensWithQtsOptionsAndEndsInOrderOnASignal)
{
    // No display and no platform in the environment: only the options can open the window.
    RealProgram program(GetParam().arguments, {});
    QProcess& process = program.Process();
    ASSERT_TRUE(program.EndWhenUpWith(GetParam().signal));
    // A normal exit with code 0 shows the signal was handled, so the program ended in order and
    // was not killed by it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    // The program's own messages begin with "hydravelon:", as the no-display cases show; none is
    // expected here.
    EXPECT_FALSE(said.contains(u"hydravelon:")) << said.toStdString();
    if (GetParam().qtSays) {
        EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().qtSays))) << said.toStdString();
    }
}

// The cases vary the signal among SIGTERM, SIGINT and SIGHUP, and the form of the options:
// -platform and --platform, -style with its value after '=', and -widgetcount. qtSays checks that
// Qt got its option.
INSTANTIATE_TEST_SUITE_P(Options, ProgramWindow,
    ::testing::Values(
        WindowStart { "Platform", { u"-platform"_qs, u"offscreen"_qs }, SIGTERM, nullptr },
        WindowStart { "PlatformAndStyle",
            { u"--platform"_qs, u"offscreen"_qs, u"-style"_qs, u"Fusion"_qs }, SIGINT, nullptr },
        WindowStart { "StyleReachesQt",
            { u"-style=NoSuchStyle"_qs, u"-platform"_qs, u"offscreen"_qs }, SIGHUP,
            "invalid style override 'NoSuchStyle'" },
        WindowStart { "WidgetCountReachesQt",
            { u"-platform"_qs, u"offscreen"_qs, u"-widgetcount"_qs }, SIGTERM, "Max widgets" },
        // The session's options, as the help lists them, open the window too.
        WindowStart { "SessionsOptions",
            { u"-platform"_qs, u"offscreen"_qs, u"--port"_qs, u"1"_qs, u"--constant"_qs,
                u"7.5"_qs },
            SIGTERM, nullptr },
        // The window publishing to a broker that is not there still ends at once.
        WindowStart { "PublishingToABrokerAway",
            { u"-platform"_qs, u"offscreen"_qs, u"--mqtt"_qs, u"mqtt://127.0.0.1:1"_qs }, SIGTERM,
            nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// A case without a display: arguments, environment changes and part of the message expected on
// standard error.
struct NoDisplayCase {
    const char* name;
    QStringList arguments;
    std::vector<std::pair<const char*, const char*>> environment;
    const char16_t* says;
};

void PrintTo(const NoDisplayCase& display, std::ostream* out)
{
    *out << display.name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase>
{
};

TEST_P(NoDisplay, SaysSoAndHowToRunWithoutAWindowAndExitsWithOne)
{
    // RealProgram first clears the display variables, so only the case's own changes are in
    // effect.
    RealProgram program(GetParam().arguments, GetParam().environment);
    QProcess& process = program.Process();
    // No window can open, so the program must end by itself, with nothing sent to it.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // All it says goes to standard error; standard output stays empty.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(said.contains(QString::fromUtf16(GetParam().says))) << said.toStdString();
    // Each message also names both ways to use the program without a window.
    for (const char16_t* way : { u"hydravelon --list-ports", u"hydravelon --assign-port N" })
        EXPECT_TRUE(said.contains(QString::fromUtf16(way))) << said.toStdString();
}

// X11ByOption has offscreen in the environment, yet the xcb option wins and there is no display.
// DisplayGone sets a display that nothing serves, and its message differs from the one for no
// display set.
INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
    ::testing::Values(
        NoDisplayCase { "NothingSet", {}, {},
            u"hydravelon: okno programu nelze otevřít, není k dispozici žádný displej" },
        NoDisplayCase { "X11ByEnvironment", {}, { { "QT_QPA_PLATFORM", "xcb" } },
            u"není k dispozici žádný displej" },
        NoDisplayCase { "X11ByOption", { u"-platform"_qs, u"xcb"_qs },
            { { "QT_QPA_PLATFORM", "offscreen" } }, u"není k dispozici žádný displej" },
        // A display whose server is not there: Qt finds out, the program says so.
        NoDisplayCase { "DisplayGone", {}, { { "DISPLAY", ":97" }, { "QT_QPA_PLATFORM", "xcb" } },
            u"hydravelon: okno programu nelze otevřít, displej není dostupný" }),
    [](const auto& info) { return std::string(info.param.name); });

// A second window under a prefix another program publishes under refuses to run, whatever spool
// it was given, before it needs a display.
TEST(WindowPublishing, RefusesAPrefixAnotherProgramPublishesUnder)
{
    // The temporary folder serves as the state home of both the test and the child.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString prefix = u"hala/m9"_qs;
    // held keeps the lock until the test ends, so the prefix stays taken for the child's whole
    // run.
    const auto held = TopicPrefixLock::Take(state.filePath(u"hydravelon/mqtt"_qs), prefix);
    // Take returns a variant; only the lock alternative means the lock is held.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TopicPrefixLock>>(held));
    const QByteArray home = QFile::encodeName(state.path());
    // Neither a display nor a platform is given. Exit code 2, rather than the no-display code 1,
    // shows the refusal comes first, and --mqtt-spool none shows it comes whatever the spool.
    RealProgram program({ u"--mqtt"_qs, u"mqtt://127.0.0.1:1"_qs, u"--mqtt-topic"_qs, prefix,
                            u"--mqtt-spool"_qs, u"none"_qs },
        { { "XDG_STATE_HOME", home.constData() } });
    QProcess& process = program.Process();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(
        said.contains(u"Pod začátkem témat MQTT „hala/m9“ už publikuje jiný běžící program"))
        << said.toStdString();
}

// A desktop launcher per meter: `hydravelon --config FILE` opens the window with the lists and the
// constant filled from the file, as if typed; an option beside it wins over the file, and the
// options alone fill them as the file does.
TEST(WindowWithConfig, FillsTheListsAndTheConstantAsIfTyped)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("bench1.conf"));
    // An ASSERT inside this lambda returns from the lambda only, not from the test.
    const auto write = [&config](const QByteArray& text) {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // Runs the helper child in its settings mode under the offscreen platform and returns its exit
    // code, standard output and standard error.
    const auto run = [](const QStringList& arguments) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(HYDRAVELON_WINDOW_CHILD),
            QStringList { QStringLiteral("settings") } + arguments);
        // The result of the wait is not checked; a child that did not end shows up as a wrong code
        // or missing output.
        child.waitForFinished(30000);
        return std::make_tuple(child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()),
            QString::fromUtf8(child.readAllStandardError()));
    };
    // The file has a comment line and a blank line to pass over; port 3, baud 9600 and the
    // constant differ from the defaults, so it can be told which source filled each field.
    write("# zkušebna 1\nport = 3\nbaud = 9600\nparity = 2 even\n\nconstant = 7.5\n"
          "flow-unit = h\n");

    // The defaults are 1 COM1, 1200 and no parity with an empty constant. The --baud=19200 case
    // differs from the file's case in the baud alone, which shows the option wins. "8 bits " keeps
    // its trailing space.
    const struct {
        const char* name;
        QStringList arguments;
        QStringList texts; // Combo1 to Combo6, Text3
    } cases[] = {
        { "without --config, as today", {},
            { u"1 COM1"_qs, u"1200"_qs, u"0 no parity"_qs, u"8 bits "_qs, u"0 stop1"_qs,
                u"1 buffer"_qs, QString() } },
        { "from the file", { u"--config"_qs, config },
            { u"3 COM3"_qs, u"9600"_qs, u"2 even"_qs, u"8 bits "_qs, u"0 stop1"_qs, u"1 buffer"_qs,
                u"7.5"_qs } },
        { "the command line winning", { u"--config"_qs, config, u"--baud=19200"_qs },
            { u"3 COM3"_qs, u"19200"_qs, u"2 even"_qs, u"8 bits "_qs, u"0 stop1"_qs, u"1 buffer"_qs,
                u"7.5"_qs } },
        // The same keys as options, without a file, as the help lists them.
        { "from the command line alone",
            { u"--port"_qs, u"3"_qs, u"--baud=9600"_qs, u"--parity"_qs, u"2 even"_qs,
                u"--constant"_qs, u"7.5"_qs, u"--flow-unit"_qs, u"h"_qs },
            { u"3 COM3"_qs, u"9600"_qs, u"2 even"_qs, u"8 bits "_qs, u"0 stop1"_qs, u"1 buffer"_qs,
                u"7.5"_qs } },
        { "a constant alone", { u"--constant=7.5"_qs },
            { u"1 COM1"_qs, u"1200"_qs, u"0 no parity"_qs, u"8 bits "_qs, u"0 stop1"_qs,
                u"1 buffer"_qs, u"7.5"_qs } },
    };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.name);
        const auto [code, out, err] = run(tried.arguments);
        EXPECT_EQ(code, 0) << err.toStdString();
        // The output must match line for line, with the last line ending in a newline too.
        EXPECT_EQ(out, tried.texts.join(u'\n') + u'\n');
    }

    // What only the program without a window takes is refused, with why, before any window,
    // from the file and from the command line alike.
    write("device = /dev/ttyUSB0\n");
    // Each refusal pairs arguments with part of the message; the first reads the device key from
    // the file just written.
    const struct {
        QStringList arguments;
        const char16_t* says;
    } refused[] = {
        { { u"--config"_qs, config }, u"Okno otevírá jen porty COM1 až COM7" },
        { { u"--device"_qs, u"/dev/ttyUSB0"_qs }, u"Okno otevírá jen porty COM1 až COM7" },
        { { u"--constant"_qs, u"7.5"_qs, u"--csv"_qs, folder.filePath(u"m.csv"_qs) },
            u"klíč csv platí jen pro měření bez okna" },
        { { u"--port"_qs, u"1"_qs, u"--list-ports"_qs }, u"„--list-ports“ se zadává sama" },
    };
    for (const auto& [arguments, says] : refused) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto [code, out, err] = run(arguments);
        // A refusal ends with code 2 and prints nothing on standard output.
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(err.contains(QString::fromUtf16(says))) << err.toStdString();
    }
    // The CSV named in the refused arguments must not have been created.
    EXPECT_FALSE(QFile::exists(folder.filePath(u"m.csv"_qs)));
}

// `hydravelon FILE.csv`, as a file manager starts it: the recording's window alone, without the
// main window and its measurement, ending in order like the main window.
TEST(WindowWithRecording, OpensTheRecordingsWindowAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("noc.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two readings follow the header, with lines ending in CR LF.
        file.write("time,frequency_Hz,flow,constant,volume_L\r\n"
                   "2026-12-12T22:00:00.000+01:00,50,6.66667,7.5,0\r\n"
                   "2026-12-12T22:00:01.000+01:00,55,7.33333,7.5,0.11667\r\n");
    }
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // The child prints one line for each visible window: its title, then the text of its
        // Readings label. A single line means the recording's window is the only one shown, and 2
        // counts the two data rows, not the header.
        child.start(QStringLiteral(HYDRAVELON_WINDOW_CHILD), { u"recording"_qs, path });
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(
            QString::fromUtf8(child.readAllStandardOutput()), u"noc.csv – Záznam měření 2\n"_qs);
    }

    // The program itself.
    RealProgram program({ u"-platform"_qs, u"offscreen"_qs, path }, {});
    QProcess& process = program.Process();
    ASSERT_TRUE(program.EndWhenUpWith(SIGTERM));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QString::fromLocal8Bit(process.readAllStandardError()).contains(u"hydravelon:"));
}

// `hydravelon f.csv` on a FIFO: the file is refused at once rather than waited on, and SIGTERM
// ends the program at once.
TEST(WindowWithRecording, RefusesAFifoAndEndsOnASignal)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f.csv"));
    // mkfifo makes a named pipe that nothing writes to; opening it for reading would block until a
    // writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(HYDRAVELON_WINDOW_CHILD), { u"recording"_qs, path });
        // A child stuck on the pipe is killed and reaped before the assertion ends the test.
        const bool ended = child.waitForFinished(30000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the FIFO was waited on";
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        // Nothing follows the space after the title, so the window shows no count of readings. The
        // child prints only once no recording window is still reading, so the refusal ended the
        // read.
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), u"f.csv – Záznam měření \n"_qs);
    }

    // The real program, given the same pipe, must still come up and end in order on SIGTERM.
    RealProgram program({ u"-platform"_qs, u"offscreen"_qs, path }, {});
    QProcess& process = program.Process();
    ASSERT_TRUE(program.EndWhenUpWith(SIGTERM));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
} // namespace hydravelon
