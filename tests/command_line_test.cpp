// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "command_line.h"
#include "pseudo_terminal.h"
#include "qt_options.h"
#include "serial_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace hydravelon
{
namespace
{

// Result of one run of the program; exitCode stays -1 when the run timed out or did not end by a
// normal exit, so such a run never matches the codes 0, 1 or 2 that the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program itself, on the test's config home, with no display to lean on.
Outcome Program(const QStringList& arguments, const QString& configHome)
{
    QProcess program;
    // Starting from the system environment keeps everything else the binary needs, while
    // XDG_CONFIG_HOME points it at the fixture's folder, where the tests look for links under
    // hydravelon/ports. With DISPLAY and WAYLAND_DISPLAY removed and xcb forced, a run that tried
    // to open a window would find no display to connect to.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(HYDRAVELON_PROGRAM), arguments);
    // Twenty seconds at most. A run that hangs, for instance on a config it waits to read, yields
    // the default Outcome, and its expectations fail instead of the test blocking.
    if (!program.waitForFinished(20000))
        return {};
    // Both streams are read only after the process has finished and are decoded with the local
    // 8-bit encoding, the same encoding the test uses to build argv.
    return { program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
        QString::fromLocal8Bit(program.readAllStandardOutput()),
        QString::fromLocal8Bit(program.readAllStandardError()) };
}

// Each test gets its own links and device. links gives the config home passed to every run and can
// plant port links directly. device supplies a pseudo-terminal whose slave path serves as a device
// the program accepts.
class CommandLine : public ::testing::Test
{
protected:
    testing::PortLinks links;
    testing::PseudoTerminal device;
};

// --assign-port prints a confirmation, creates the symlink com2, and --list-ports then shows every
// kind of entry: an unlinked port with its fallback, a working link with its resolved target, and
// a dangling link.
TEST_F(CommandLine, AssignsAPortThenListsItsLinkAndTheDanglingOnes)
{
    const Outcome assigned
        = Program({ u"--assign-port"_qs, u"2"_qs, device.SlavePath() }, links.ConfigHome());
    EXPECT_EQ(assigned.exitCode, 0) << assigned.err.toStdString();
    EXPECT_TRUE(assigned.out.contains(u"COM2 nyní otevírá " + device.SlavePath()));
    EXPECT_EQ(
        QFile::symLinkTarget(links.ConfigHome() + u"/hydravelon/ports/com2"), device.SlavePath());

    // The dangling link is planted directly, since --assign-port refuses a missing target, as the
    // next test shows.
    links.Link(3, QStringLiteral("/nonexistent/ttyUSB9"));
    const Outcome listed = Program({ u"--list-ports"_qs }, links.ConfigHome());
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.contains(u"COM1 = /dev/ttyS0 (bez odkazu)")) << listed.out.toStdString();
    // The trailing newline checks that nothing, such as an invalid marker, follows the resolved
    // path on COM2's line.
    EXPECT_TRUE(listed.out.contains(
        u"COM2 -> " + device.SlavePath() + u" = " + device.SlavePath() + u'\n'));
    EXPECT_TRUE(listed.out.contains(u"COM3 -> /nonexistent/ttyUSB9 (NEPLATNÝ: cíl neexistuje)"));

    // A second assignment replaces the link.
    EXPECT_EQ(
        Program({ u"--assign-port"_qs, u"2"_qs, u"/dev/null"_qs }, links.ConfigHome()).exitCode, 0);
    // /dev/null is a character device, so it is accepted, and the existing link is replaced rather
    // than refused.
    EXPECT_EQ(QFile::symLinkTarget(links.ConfigHome() + u"/hydravelon/ports/com2"), u"/dev/null");
}

// A plain file, a folder and a missing path are each refused with exit code 1, not 2: the
// arguments are well formed, but the device is unfit. The message names the path, and no link
// appears.
TEST_F(CommandLine, RefusesADeviceThatIsNoCharacterDevice)
{
    QTemporaryDir folder;
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    for (const QString& notADevice :
        { plain.fileName(), folder.path(), folder.filePath(QStringLiteral("missing")) }) {
        SCOPED_TRACE(notADevice.toStdString());
        const Outcome refused
            = Program({ u"--assign-port"_qs, u"1"_qs, notADevice }, links.ConfigHome());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(notADevice));
        EXPECT_FALSE(QFileInfo(links.ConfigHome() + u"/hydravelon/ports/com1").isSymLink());
    }
}

// Every malformed command line gives code 2, nothing on standard output, and a message prefixed
// with the program's name. Port numbers 0 and 8 fall outside the accepted range, and a Qt option
// without its value counts as wrong usage too.
TEST_F(CommandLine, WrongUsageSaysWhyOnStandardErrorWithCodeTwo)
{
    const QStringList cases[] = {
        { u"--bogus"_qs },
        { u"--assign-port"_qs, u"0"_qs, u"/dev/null"_qs },
        { u"--assign-port"_qs, u"8"_qs, u"/dev/null"_qs },
        { u"--assign-port"_qs, u"x"_qs, u"/dev/null"_qs },
        { u"--assign-port"_qs, u"1"_qs },
        { u"--assign-port"_qs },
        { u"--list-ports"_qs, u"extra"_qs },
        { u"--help"_qs, u"--version"_qs },
        { u"--assign-port"_qs, u"1"_qs, u"/dev/null"_qs, u"/dev/zero"_qs },
        { u"--assign-port"_qs, u"1"_qs, u""_qs },
        { u"-platform"_qs },
        { u"-style"_qs, u"Fusion"_qs, u"--bogus"_qs },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome wrong = Program(arguments, links.ConfigHome());
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_TRUE(wrong.out.isEmpty());
        EXPECT_TRUE(wrong.err.startsWith(u"hydravelon: ")) << wrong.err.toStdString();
    }
}

// Besides the exit code, each message must name the actual mistake. The same run must not leak the
// password text or list letters as short options.
TEST_F(CommandLine, WrongUsageNamesWhatIsWrong)
{
    const std::pair<QStringList, const char16_t*> cases[] = {
        { { u"--assign-port"_qs, u"1"_qs, u""_qs }, u"ZAŘÍZENÍ je prázdný argument („“)" },
        { { u"--assign-port"_qs, u"1"_qs, u"/dev/null"_qs, u"/dev/zero"_qs },
            u"použití: hydravelon --assign-port N ZAŘÍZENÍ" },
        { { u"-platform"_qs }, u"Za „-platform“ chybí hodnota." },
        // Qt's options are no letters of short options of the program's.
        { { u"-platform"_qs, u"offscreen"_qs, u"--bogus"_qs }, u"Neznámá volba „bogus“." },
        // A password is read from a file only, and an option that looks like one says so.
        { { u"--mqtt-password=tajne"_qs }, u"--mqtt-password-file SOUBOR" },
        { { u"--headless"_qs, u"--mqtt-password"_qs, u"tajne"_qs },
            u"--mqtt-password-file SOUBOR" },
    };
    for (const auto& [arguments, says] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome wrong = Program(arguments, links.ConfigHome());
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_TRUE(wrong.err.contains(QString::fromUtf16(says))) << wrong.err.toStdString();
        // A list like "p, l, a" would mean the Qt option -platform had been read as a bundle of
        // the program's short option letters.
        EXPECT_FALSE(wrong.err.contains(u"p, l, a")) << wrong.err.toStdString();
        // The value given to a password-like option is never quoted back, even though the option
        // is refused.
        EXPECT_FALSE(wrong.err.contains(u"tajne")) << wrong.err.toStdString();
    }
    // None of these runs may have created a link on the way to failing.
    EXPECT_FALSE(QFileInfo(links.ConfigHome() + u"/hydravelon/ports/com1").isSymLink());
}

// Called in the test's own process. An empty device yields done false and a message that calls the
// empty argument by name, not just an empty pair of quotes.
TEST_F(CommandLine, AnEmptyDeviceIsNamedAsSuch)
{
    const AssignOutcome outcome = AssignPort(1, QString());
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message, u"Zařízení „“ (prázdný argument) neexistuje.");
    EXPECT_FALSE(QFileInfo(links.ConfigHome() + u"/hydravelon/ports/com1").isSymLink());
}

// Qt options placed before, between or after the program's own are dropped. --version still prints
// exactly its one line, and --assign-port still works with "-session 1234abc" trailing it.
TEST_F(CommandLine, QtsOptionsBesideTheProgramsOwnAreLeftOut)
{
    const Outcome version
        = Program({ u"-platform"_qs, u"offscreen"_qs, u"--version"_qs, u"-style=Fusion"_qs },
            links.ConfigHome());
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, u"hydravelon " HYDRAVELON_VERSION_TEXT u"\n");
    const Outcome assigned = Program(
        { u"--assign-port"_qs, u"2"_qs, device.SlavePath(), u"-session"_qs, u"1234abc"_qs },
        links.ConfigHome());
    EXPECT_EQ(assigned.exitCode, 0) << assigned.err.toStdString();
    EXPECT_EQ(
        QFile::symLinkTarget(links.ConfigHome() + u"/hydravelon/ports/com2"), device.SlavePath());
}

// Expected split of one argument list. lacksValue names a Qt option that ended the list without
// the value it takes, and is empty otherwise.
struct Separation {
    QStringList arguments;
    QStringList own;
    QStringList qt;
    QString lacksValue;
};

// A Qt option takes the next argument as its value, whatever that looks like. After "--" the rest
// belongs to the program. Names that only start like Qt's stay with the program.
TEST(QtOptions, AreToldApartFromTheProgramsOwn)
{
    const Separation cases[] = {
        { {}, {}, {}, {} },
        { { u"-platform"_qs, u"offscreen"_qs }, {}, { u"-platform"_qs, u"offscreen"_qs }, {} },
        { { u"--platform"_qs, u"offscreen"_qs, u"-style=Fusion"_qs, u"-reverse"_qs }, {},
            { u"--platform"_qs, u"offscreen"_qs, u"-style=Fusion"_qs, u"-reverse"_qs }, {} },
        { { u"-style"_qs, u"Fusion"_qs, u"--list-ports"_qs }, { u"--list-ports"_qs },
            { u"-style"_qs, u"Fusion"_qs }, {} },
        { { u"--assign-port"_qs, u"1"_qs, u"/dev/ttyUSB0"_qs, u"-session"_qs, u"id"_qs },
            { u"--assign-port"_qs, u"1"_qs, u"/dev/ttyUSB0"_qs }, { u"-session"_qs, u"id"_qs },
            {} },
        // A value is taken as Qt takes it, whatever it looks like.
        { { u"-platform"_qs, u"--help"_qs }, {}, { u"-platform"_qs, u"--help"_qs }, {} },
        { { u"--version"_qs, u"-platform"_qs }, { u"--version"_qs }, {}, u"-platform"_qs },
        // After "--" nothing is an option.
        { { u"--assign-port"_qs, u"1"_qs, u"--"_qs, u"-reverse"_qs },
            { u"--assign-port"_qs, u"1"_qs, u"--"_qs, u"-reverse"_qs }, {}, {} },
        // Names that only begin like Qt's, and the program's short options.
        { { u"-platforms"_qs, u"-styles=x"_qs, u"-v"_qs, u"-h"_qs, u"x"_qs },
            { u"-platforms"_qs, u"-styles=x"_qs, u"-v"_qs, u"-h"_qs, u"x"_qs }, {}, {} },
    };
    for (const Separation& expected : cases) {
        SCOPED_TRACE(expected.arguments.join(u' ').toStdString());
        const SeparatedArguments separated = SeparateQtOptions(expected.arguments);
        EXPECT_EQ(separated.own, expected.own);
        EXPECT_EQ(separated.qt, expected.qt);
        EXPECT_EQ(separated.lacksValue, expected.lacksValue);
    }
}

// Which program the arguments ask for, as main() chooses: the session's options, which the help
// lists for the window and without it, open the window as the same keys of a config file do.
TEST(ProgramFor, TheSessionsOptionsAskForTheWindow)
{
    // Each argument list with the kind of program that ProgramFor picks for it.
    const struct {
        QStringList arguments;
        ProgramKind kind;
    } cases[] = {
        { {}, ProgramKind::Window },
        { { u"-platform"_qs, u"offscreen"_qs }, ProgramKind::Window },
        { { u"--port"_qs, u"1"_qs, u"--constant"_qs, u"7.5"_qs }, ProgramKind::Window },
        { { u"--constant=7.5"_qs }, ProgramKind::Window },
        { { u"-style"_qs, u"Fusion"_qs, u"--alarm-flow-high"_qs, u"8"_qs }, ProgramKind::Window },
        { { u"--config"_qs, u"bench1.conf"_qs }, ProgramKind::Window },
        { { u"--mqtt"_qs, u"mqtt://127.0.0.1"_qs }, ProgramKind::Window },
        { { u"noc.csv"_qs }, ProgramKind::Window },
        // The session's help, and a mistake among its options, are the window's to tell.
        { { u"--port"_qs, u"1"_qs, u"--help"_qs }, ProgramKind::Window },
        { { u"--port"_qs, u"1"_qs, u"--list-ports"_qs }, ProgramKind::Window },
        { { u"--port"_qs }, ProgramKind::Window },
        { { u"--headless"_qs, u"--port"_qs, u"1"_qs }, ProgramKind::Headless },
        { { u"--port"_qs, u"1"_qs, u"--headless"_qs }, ProgramKind::Headless },
        { { u"--help"_qs }, ProgramKind::CommandLine },
        { { u"-h"_qs }, ProgramKind::CommandLine },
        { { u"--version"_qs }, ProgramKind::CommandLine },
        { { u"--list-ports"_qs }, ProgramKind::CommandLine },
        { { u"--assign-port"_qs, u"1"_qs, u"/dev/ttyUSB0"_qs }, ProgramKind::CommandLine },
        { { u"--bogus"_qs }, ProgramKind::CommandLine },
        // Names that only begin like the session's.
        { { u"--ports"_qs, u"1"_qs }, ProgramKind::CommandLine },
        { { u"--port"_qs, u"1"_qs, u"-platform"_qs }, ProgramKind::CommandLine },
    };
    for (const auto& [arguments, kind] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Builds argv the way main receives it: the program name first, each argument in the local
        // 8-bit encoding, and a null pointer at argv[argc]. For { "--help" }, bytes holds 2
        // entries, so argc is 2, while argv holds 3 pointers. bytes is not resized after the
        // pointers are taken, so they stay valid.
        std::vector<QByteArray> bytes { QByteArrayLiteral("hydravelon") };
        for (const QString& argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(ProgramFor(static_cast<int>(bytes.size()), argv.data()), kind);
    }
}

// Both need no display, because the environment built by Program has none, and both exit with code
// 0.
TEST_F(CommandLine, HelpAndVersionNeedNoDisplay)
{
    const Outcome help = Program({ u"--help"_qs }, links.ConfigHome());
    EXPECT_EQ(help.exitCode, 0);
    // The window takes the session's options as they are listed.
    for (const char16_t* line : { u"Použití:", u"--list-ports", u"--assign-port <N>", u"Volby:",
             u"Okno s nastavením: hydravelon [volby měření]", u"Volby měření:\n  --headless",
             u"--constant K" })
        EXPECT_TRUE(help.out.contains(QString::fromUtf16(line))) << help.out.toStdString();
    const Outcome version = Program({ u"--version"_qs }, links.ConfigHome());
    EXPECT_EQ(version.exitCode, 0);
    // Compared whole, so the version line must be the only output.
    EXPECT_EQ(version.out, u"hydravelon " HYDRAVELON_VERSION_TEXT u"\n");
}

// A FIFO as the config would hold either program for ever, waiting for a writer; a folder or a
// device is no config either. Each is refused at once as wrong usage, saying what it is.
TEST_F(CommandLine, AConfigThatIsNoRegularFileIsRefusedAtOnceByBothPrograms)
{
    // The FIFO is made inside the temporary folder with mode 0600. If it cannot be made, the
    // assertion ends the test before any run.
    QTemporaryDir folder;
    const QString fifo = folder.filePath(u"fifo.conf"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, const char16_t*> paths[] = {
        { fifo, u"roura (FIFO)" },
        { folder.path(), u"složka" },
        { u"/dev/zero"_qs, u"znakové zařízení" },
    };
    // The same paths are tried once with --headless and once with no option, which selects the
    // window.
    const std::pair<const char*, QStringList> programs[] = {
        { "without a window", { u"--headless"_qs } },
        { "the window", {} },
    };
    // before is prepended, so --config always comes after the option that picks the program.
    for (const auto& [program, before] : programs) {
        for (const auto& [path, what] : paths) {
            SCOPED_TRACE(std::string(program) + ": " + path.toStdString());
            const Outcome refused
                = Program(before + QStringList { u"--config"_qs, path }, links.ConfigHome());
            EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
            EXPECT_TRUE(refused.out.isEmpty());
            EXPECT_TRUE(refused.err.startsWith(u"hydravelon: Konfigurační soubor " + path
                + u" není obyčejný soubor, ale " + QString::fromUtf16(what) + u'.'))
                << refused.err.toStdString();
        }
    }
}

// The session's own help, with or without a window: exit code 0 and the options on standard
// output, whatever else is given.
TEST_F(CommandLine, TheSessionsHelpNeedsNothingElse)
{
    // This config path is never created, yet help still exits with 0 and an empty standard error.
    // Help is answered before the config is read.
    const QString missing = links.ConfigHome() + u"/missing.conf";
    const QStringList cases[] = {
        { u"--headless"_qs, u"--help"_qs },
        { u"--headless"_qs, u"-h"_qs },
        { u"--headless"_qs, u"--config"_qs, missing, u"--help"_qs },
        { u"--config"_qs, missing, u"--help"_qs },
        { u"--port"_qs, u"9"_qs, u"--help"_qs },
        { u"-h"_qs, u"--constant=7.5"_qs },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome help = Program(arguments, links.ConfigHome());
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        for (const char16_t* line : { u"Použití: hydravelon --headless [volby]", u"--config SOUBOR",
                 u"--device CESTA", u"--csv SOUBOR", u"--mqtt URL", u"Návratový kód" })
            EXPECT_TRUE(help.out.contains(QString::fromUtf16(line))) << help.out.toStdString();
    }
}

// A value of any length is quoted back cut, by each program.
TEST_F(CommandLine, AnOverlongValueIsQuotedCutByEachProgram)
{
    // A constant of 900000 digits ending in "x" makes one overlong bad value in a config file. A
    // host of 70000 characters ending in "!", and an unknown option of 70000 letters, do the same
    // on the command line.
    QTemporaryDir folder;
    const QString config = folder.filePath(u"long.conf"_qs);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("constant = " + QByteArray(900000, '9') + "x\n");
    file.close();
    const QString host = u"mqtt://"_qs + QString(70000, u'h') + u'!';
    const QStringList cases[] = {
        { u"--headless"_qs, u"--config"_qs, config },
        { u"--headless"_qs, u"--mqtt"_qs, host },
        { u"--mqtt"_qs, host },
        { u"--"_qs + QString(70000, u'x') },
    };
    for (const QStringList& arguments : cases) {
        // The trace keeps only 40 characters, so a failure report stays readable.
        SCOPED_TRACE(arguments.join(u' ').left(40).toStdString());
        const Outcome wrong = Program(arguments, links.ConfigHome());
        EXPECT_EQ(wrong.exitCode, 2);
        // Every message must stay under 1000 characters and must hold an ellipsis just before the
        // closing quote, which shows the value was quoted cut rather than whole.
        EXPECT_LT(wrong.err.size(), 1000) << wrong.err.left(1000).toStdString();
        EXPECT_TRUE(wrong.err.contains(u"…“")) << wrong.err.left(1000).toStdString();
    }
}

// A linked port shows its target. COM2 has no link and falls back to /dev/ttyS1, as COM1 fell back
// to /dev/ttyS0 in the listing. A dangling link shows its target with a note that the device is
// missing.
TEST_F(CommandLine, ThePortTextNamesTheDeviceOrSaysItIsMissing)
{
    links.Link(1, device.SlavePath());
    links.Link(3, QStringLiteral("/nonexistent/ttyUSB9"));
    EXPECT_EQ(PortDeviceText(1), u"COM1 = " + device.SlavePath());
    EXPECT_EQ(PortDeviceText(2), u"COM2 = /dev/ttyS1");
    EXPECT_EQ(PortDeviceText(3), u"COM3 = /nonexistent/ttyUSB9 (zařízení neexistuje)");
}

} // namespace
} // namespace hydravelon
