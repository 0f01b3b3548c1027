// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window_program.h"

#include "command_line.h"
#include "form1.h"
#include "message_spool.h"
#include "mqtt_messages.h"
#include "mqtt_options.h"
#include "prefix_lock.h"
#include "qt_options.h"
#include "qt_rs232.h"
#include "qt_translations.h"
#include "recording_window.h"
#include "session_options.h"
#include "termination_signals.h"

#include <QApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>

namespace hydravelon
{

namespace
{

const QString kWithoutWindow = QStringLiteral(
    "Bez okna program vypíše sériová zařízení (hydravelon --list-ports) a přiřadí portu COMn "
    "zařízení (hydravelon --assign-port N ZAŘÍZENÍ); volby vypíše hydravelon --help.\n");

void Print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QtMessageHandler g_qtMessages = nullptr;

// Qt ends the program with a fatal message, an abort and a core dump where the display it was
// told to use cannot be reached (a DISPLAY whose server has gone, a plugin that fails): this says
// why in the program's words instead, after Qt's own message, and ends it with 1.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_qtMessages(type, context, message);
    if (type != QtFatalMsg)
        return;
    Print(u"hydravelon: okno programu nelze otevřít, displej není dostupný (proč, říká hlášení "
          u"Qt výše).\n"
        + kWithoutWindow);
    std::_Exit(1);
}

// The session's settings, from the command line and a config file (--config), that the window
// types into its lists and box. Returns the exit code when they are wrong, or after printing the
// help.
std::variant<std::optional<SessionOptions>, int> WindowOptions(const QStringList& own)
{
    if (own.isEmpty())
        return std::nullopt;
    const auto refuse = [](const OptionsError& error) {
        Print(error.Report() + u'\n');
        return error.ExitCode();
    };
    const auto wrongUsage = [&refuse](const QString& why) {
        return refuse({ OptionsError::Kind::WrongUsage, why });
    };
    const auto parsed = ParseSessionOptions(QStringList { QStringLiteral("hydravelon") } + own);
    if (const auto* error = std::get_if<OptionsError>(&parsed))
        return refuse(*error);
    const auto& options = std::get<SessionOptions>(parsed);
    if (options.help) {
        std::fputs(SessionHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The window opens COM1 to COM7 only, and records where the user picks a file in its record
    // window.
    if (options.Given(QStringLiteral("device")))
        return wrongUsage(QStringLiteral(
            "Okno otevírá jen porty COM1 až COM7, ne zařízení zadané cestou (device). Přiřaďte "
            "zařízení portu příkazem „hydravelon --assign-port N ZAŘÍZENÍ“ a zadejte port N, "
            "nebo měřte bez okna (hydravelon --headless)."));
    if (options.Given(QStringLiteral("csv")))
        return wrongUsage(QStringLiteral(
            "Okno nahrává do CSV až po volbě souboru v okně Průběh měření (Nahrávat do CSV…); "
            "klíč csv platí jen pro měření bez okna (hydravelon --headless)."));
    return std::optional<SessionOptions>(options);
}

} // namespace

bool DisplayAvailable(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // As Qt reads them: the last -platform wins over the environment.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            platforms = arguments[i + 1];
    }
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries each of "xcb;offscreen" in turn; "xcb:option" names the platform before the colon.
    // Only X11 is judged here: Wayland finds its display without WAYLAND_DISPLAY too.
    for (const QString& platform : platforms.split(u';', Qt::SkipEmptyParts)) {
        if (platform.section(u':', 0, 0) != u"xcb" || x11)
            return true;
    }
    return false;
}

int RunWindow(int argc, char** argv, const std::function<void(Form1&)>& shown)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList own = SeparateQtOptions(arguments).own;
    const std::optional<QString> recording = RecordingToShow(own);
    // Wrong options end the program before anything is shown or opened.
    const auto windowOptions = WindowOptions(recording ? QStringList() : own);
    if (const int* code = std::get_if<int>(&windowOptions))
        return *code;
    const auto& settings = std::get<std::optional<SessionOptions>>(windowOptions);
    std::optional<MqttSettings> mqtt;
    if (settings) {
        auto published = MqttSettingsOf(*settings, QSysInfo::machineHostName());
        if (const auto* error = std::get_if<OptionsError>(&published)) {
            Print(error->Report() + u'\n');
            return error->ExitCode();
        }
        mqtt = std::get<std::optional<MqttSettings>>(std::move(published));
    }
    std::unique_ptr<DeliveryQueue> mqttQueue;
    std::unique_ptr<TopicPrefixLock> prefixLock;
    if (mqtt) {
        auto queue = OpenDeliveryQueue(*mqtt);
        if (const auto* error = std::get_if<MessageSpool::Error>(&queue)) {
            Print(u"hydravelon: " + error->message + u'\n');
            // Two programs with one client id would take the broker's session from each other.
            return error->kind == MessageSpool::Error::Kind::Locked ? 2 : 1;
        }
        mqttQueue = std::move(std::get<std::unique_ptr<DeliveryQueue>>(queue));
        // The same prefix with another spool (or none): the readings' numbers would collide.
        auto locked = TopicPrefixLock::Take(
            QFileInfo(DefaultSpoolDirectory(ClientIdOf(mqtt->topicPrefix))).absolutePath(),
            mqtt->topicPrefix);
        if (const auto* error = std::get_if<TopicPrefixLock::Error>(&locked)) {
            Print(u"hydravelon: " + error->message + u'\n');
            return error->held ? 2 : 1;
        }
        prefixLock = std::move(std::get<std::unique_ptr<TopicPrefixLock>>(locked));
    }

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!DisplayAvailable(arguments, environment)) {
        // Only X11 can lack its display where Wayland has one: when X11 was asked for.
        const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
        Print(u"hydravelon: okno programu nelze otevřít, není k dispozici žádný displej (není "
              u"nastaveno DISPLAY"
            + QString::fromUtf16(wayland ? u")" : u" ani WAYLAND_DISPLAY)") + u".\n"
            + kWithoutWindow);
        return 1;
    }

    g_qtMessages = qInstallMessageHandler(&EndWithoutDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtMessages);
    QGuiApplication::setDesktopFileName(QStringLiteral(HYDRAVELON_APP_ID));
    const QtTranslations qtTexts(QLocale::system());

    // A recording is looked at without a meter: no main window, no serial line.
    if (recording) {
        RecordingWindow window;
        window.Open(*recording);
        const TerminationSignals endOnSignal(&EndInOrder);
        window.show();
        return QApplication::exec();
    }

    QtRS232 line;
    Form1 window(line, &EndProgramAtOnce);
    if (settings) {
        const auto typed = [&settings](const char* key, const QString& text) {
            return settings->Given(QLatin1StringView(key)) ? text : QString();
        };
        window.TypeSettings(
            { typed("port", settings->PortListText()), typed("baud", settings->baud),
                typed("parity", settings->parity), typed("data-bits", settings->dataBits),
                typed("stop-bits", settings->stopBits), QString() },
            typed("constant", settings->constant), settings->flowUnit);
    }
    if (settings)
        window.SetAlarmLimits(settings->alarms);
    if (mqtt)
        window.PublishTo(std::move(*mqtt), std::move(mqttQueue));
    const TerminationSignals endOnSignal(&EndInOrder);
    window.show();
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace hydravelon
