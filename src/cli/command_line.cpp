// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "command_line.h"

#include "port_location.h"
#include "qt_options.h"
#include "serial_devices.h"
#include "session_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <algorithm>
#include <cstdio>

namespace hydravelon
{

namespace
{

// Czech for the few texts Qt's parser writes itself: the headings of the help and its errors.
class ParserInCzech final : public QTranslator
{
public:
    // A QTranslator with no loaded catalogue reports itself empty. This one keeps its texts in
    // code, so it says it is not.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
        int /*n*/) const override
    {
        // Built once, on the first call. The keys are the English texts the parser passes in.
        static const QHash<QString, QString> czech {
            { QStringLiteral("Usage: %1"), QStringLiteral("Použití: %1") },
            { QStringLiteral("[options]"), QStringLiteral("[volby]") },
            { QStringLiteral("Options:"), QStringLiteral("Volby:") },
            { QStringLiteral("Arguments:"), QStringLiteral("Argumenty:") },
            { QStringLiteral("Unknown option '%1'."), QStringLiteral("Neznámá volba „%1“.") },
            { QStringLiteral("Unknown options: %1."), QStringLiteral("Neznámé volby: %1.") },
            { QStringLiteral("Missing value after '%1'."),
                QStringLiteral("Za „%1“ chybí hodnota.") },
            { QStringLiteral("Unexpected value after '%1'."),
                QStringLiteral("Za „%1“ nemá být hodnota.") },
        };
        // Any other context gets a null string, so Qt keeps its own text there. A parser text
        // missing from the table also comes back null, so it stays in English.
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        return czech.value(QString::fromUtf8(sourceText));
    }
};

void Print(FILE* stream, const QString& text)
{
    // Converted to the local 8-bit encoding, the one the terminal is expected to use.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QString Hex(quint16 id)
{
    // Four lowercase hex digits, zero padded: an id of 0x403 becomes "0403".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

QString PortListing()
{
    QString text = QStringLiteral("Sériová zařízení systému:\n");
    const std::vector<SerialDevice> devices = SerialDevices();
    // With no devices, the "(žádné)" line stands alone and the loop below adds nothing.
    if (devices.empty())
        text += QStringLiteral("  (žádné)\n");
    for (const SerialDevice& device : devices) {
        text += u"  " + device.path + u'\n';
        // An empty value is skipped, so each device lists only the fields it has.
        const auto field = [&text](const char16_t* name, const QString& value) {
            if (!value.isEmpty())
                text += u"    " + QString::fromUtf16(name) + u": " + value + u'\n';
        };
        field(u"by-id", device.byIdPath);
        field(u"popis", device.description);
        field(u"výrobce", device.manufacturer);
        field(u"sériové číslo", device.serialNumber);
        // The USB pair is shown only when both ids are known.
        if (device.vendorId && device.productId)
            field(u"USB (výrobce:výrobek)", Hex(*device.vendorId) + u':' + Hex(*device.productId));
    }

    text += u"\nPorty COM1 až COM7 (odkazy v " + PortLinkFolder() + u"):\n";
    // The same range 1 to 7 that --assign-port accepts.
    for (int port = 1; port <= 7; ++port) {
        const QString name = u"COM" + QString::number(port);
        const auto link = LinkOfPort(port);
        // Three cases: no link (the port's device is shown directly), a link whose target is
        // missing, or a link and the device it opens.
        if (!link)
            text += u"  " + name + u" = " + DeviceForPort(port) + u" (bez odkazu)\n";
        else if (link->dangling)
            text += u"  " + name + u" -> " + link->target + u" (NEPLATNÝ: cíl neexistuje)\n";
        else
            text += u"  " + name + u" -> " + link->target + u" = " + DeviceForPort(port) + u'\n';
    }
    return text;
}

int AssignPortFromCommandLine(const QString& number, const QStringList& positional)
{
    bool isNumber = false;
    const int port = number.toInt(&isNumber);
    // A value that is not a whole number ("1x"), a port outside 1 to 7, or anything but exactly
    // one device argument gives usage error 2. For example, "--assign-port 8 /dev/ttyUSB0" fails
    // the range and "--assign-port 1" alone fails the count.
    if (!isNumber || port < 1 || port > 7 || positional.size() != 1) {
        Print(stderr,
            QStringLiteral(
                "hydravelon: použití: hydravelon --assign-port N ZAŘÍZENÍ, N od 1 do 7\n"));
        return 2;
    }
    // An empty device argument gets its own message, also with exit code 2.
    if (positional.front().isEmpty()) {
        Print(stderr,
            QStringLiteral("hydravelon: ZAŘÍZENÍ je prázdný argument („“); zadejte cestu "
                           "k sériovému zařízení, např. /dev/ttyUSB0.\n"));
        return 2;
    }
#ifdef Q_OS_WIN
    // On Windows nothing is assigned and the exit code is 0. The number is echoed as the user
    // typed it.
    Print(stdout,
        u"Na Windows to není potřeba: COM" + number + u" je port COM" + number + u" systému.\n");
    return 0;
#else
    const AssignOutcome outcome = AssignPort(port, positional.front());
    if (outcome.done)
        Print(stdout, outcome.message + u'\n');
    else
        Print(stderr, CutLongQuotes(outcome.message) + u'\n');
    return outcome.done ? 0 : 1;
#endif
}

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1, so the program's own path is left out.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

ProgramKind ProgramFor(int argc, char** argv)
{
    // Qt's own options are removed first, so they never count as a session option or as a
    // command-line argument.
    const SeparatedArguments separated = SeparateQtOptions(ArgumentsOf(argc, argv));
    const auto given = [&separated](QStringView option) {
        // An option counts whether it is given alone or as "--name=value".
        return std::any_of(separated.own.cbegin(), separated.own.cend(),
            [option](const QString& a) { return a == option || a.startsWith(option + u'='); });
    };
    if (given(u"--headless"))
        return ProgramKind::Headless;
    // A window with the session's settings, from the command line or a file, or a recording.
    const bool sessionOption
        = std::any_of(separated.own.cbegin(), separated.own.cend(), IsSessionOption);
    // A session option, or a single recording file, asks for the window only when no Qt option
    // lacks its value. Otherwise the command line takes over and reports the missing value.
    if ((sessionOption || RecordingToShow(separated.own)) && separated.lacksValue.isEmpty())
        return ProgramKind::Window;
    // Any other leftover argument goes to the command line. With no arguments at all, the window
    // opens.
    if (!separated.own.isEmpty() || !separated.lacksValue.isEmpty())
        return ProgramKind::CommandLine;
    return ProgramKind::Window;
}

std::optional<QString> RecordingToShow(const QStringList& own)
{
    // Only a single non-empty argument that does not start with '-' counts. "-x" and two files
    // both give nothing.
    if (own.size() != 1 || own.front().isEmpty() || own.front().startsWith(u'-'))
        return std::nullopt;
    return own.front();
}

int RunCommandLine(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hydravelon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HYDRAVELON_VERSION));
    // Declared before the parser, so it is destroyed after it and stays installed for every text
    // the parser writes.
    ParserInCzech czech;
    QCoreApplication::installTranslator(&czech);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Odečet průtokoměru na sériové lince. Bez voleb otevře okno programu."));
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Vypíše tuto nápovědu."));
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
        QStringLiteral("Vypíše verzi programu."));
    const QCommandLineOption listPorts(QStringLiteral("list-ports"),
        QStringLiteral("Vypíše sériová zařízení systému a co otevírají porty COM1 až COM7."));
    const QCommandLineOption assignPort(QStringLiteral("assign-port"),
        QStringLiteral("Port COMN bude otevírat ZAŘÍZENÍ (N od 1 do 7), např. "
                       "--assign-port 1 /dev/serial/by-id/usb-…"),
        QStringLiteral("N"));
    parser.addOptions({ help, version, listPorts, assignPort });
    parser.addPositionalArgument(QStringLiteral("ZAŘÍZENÍ"),
        QStringLiteral("Sériové zařízení pro --assign-port."), QStringLiteral("[ZAŘÍZENÍ]"));

    // Every usage error exits with 2 and points to --help.
    const auto wrongUsage = [](const QString& why) {
        Print(stderr, u"hydravelon: " + CutLongQuotes(why) + u"\nNápověda: hydravelon --help\n");
        return 2;
    };
    const SeparatedArguments separated = SeparateQtOptions(ArgumentsOf(argc, argv));
    // Checked before parsing, because the missing value belongs to a Qt option that the parser
    // never sees.
    if (!separated.lacksValue.isEmpty())
        return wrongUsage(u"Za „" + separated.lacksValue + u"“ chybí hodnota.");
    // QCommandLineParser treats the first entry as the program name, so the application path is
    // put in front of the arguments.
    if (!parser.parse(QStringList { QCoreApplication::applicationFilePath() } + separated.own)) {
        QString hint;
        // The first unknown option that has a non-empty hint supplies it; the rest are ignored.
        for (const QString& name : parser.unknownOptionNames())
            if (hint.isEmpty())
                hint = UnknownOptionHint(name);
        return wrongUsage(parser.errorText() + hint);
    }
    // The flags add up as 0 or 1 each. Giving "--help --version" makes 2 and is refused, and so is
    // giving none.
    const int actions = parser.isSet(help) + parser.isSet(version) + parser.isSet(listPorts)
        + parser.isSet(assignPort);
    if (actions != 1)
        return wrongUsage(QStringLiteral("zadejte právě jednu volbu."));
    // A positional argument is allowed only with --assign-port, which takes exactly one.
    if (!parser.isSet(assignPort) && !parser.positionalArguments().isEmpty())
        return wrongUsage(u"nečekaný argument „" + parser.positionalArguments().front() + u"“.");

    if (parser.isSet(help)) {
        Print(stdout,
            parser.helpText()
                + u"\nVolby měření platí pro okno i bez něj. Okno s nastavením: hydravelon "
                  u"[volby měření], také ze souboru: hydravelon --config SOUBOR [volby měření]; "
                  u"okno nebere --device ani --csv. Měření bez okna: hydravelon --headless "
                  u"[volby měření]. Nahraný záznam v okně: hydravelon ZÁZNAM.csv.\n\n"
                  u"Volby měření:\n"
                + SessionOptionsHelp());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, u"hydravelon " + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    if (parser.isSet(listPorts)) {
        Print(stdout, PortListing());
        return 0;
    }
    // Reached only when --assign-port is the single action.
    return AssignPortFromCommandLine(parser.value(assignPort), parser.positionalArguments());
}

} // namespace hydravelon
