// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's window as main() runs it, through the same function, on the port COM1 of the
// caller's config home, started with a click. It prints the status and, on a line of its own,
// the status tooltip once the start is done, then ends the way its argument says: "wait" waits
// for a signal; "exit" calls exit(1) from the event loop once a line comes on its input, as Qt
// does when the connection to the display breaks.
//
// "settings" followed by the program's own arguments (--config FILE …) runs the window with
// them, prints the texts of Combo1 to Combo6 and Text3 a line each once it is shown, and ends;
// arguments for which main() would run no window end it with 3.
//
// "recording FILE" runs the program as `hydravelon FILE` does and, once the file is read, prints
// the title of each visible window and the number of readings each shows, a line each, and ends.
#include "command_line.h"
#include "form1.h"
#include "recording_window.h"
#include "window_program.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{

bool g_printRecordings = false;

// Runs as the program makes its application, before its window is built.
void PrintRecordingsOnceRead()
{
    if (!g_printRecordings)
        return;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [] {
        QStringList lines;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            const auto* recording = qobject_cast<hydravelon::RecordingWindow*>(window);
            if (recording && recording->IsReading())
                return;
            const auto* readings = window->findChild<QLabel*>(QStringLiteral("Readings"));
            lines << window->windowTitle() + u' ' + (readings ? readings->text() : QString());
        }
        if (lines.isEmpty())
            return;
        std::printf("%s\n", lines.join(u'\n').toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    poll->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(PrintRecordingsOnceRead)

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "recording") == 0) {
        g_printRecordings = true;
        char* arguments[] = { argv[0], argv[2], nullptr };
        return hydravelon::RunWindow(2, arguments);
    }
    if (argc >= 2 && std::strcmp(argv[1], "settings") == 0) {
        // The program's name, then its arguments as main() would have them.
        std::vector<char*> arguments { argv[0] };
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        arguments.push_back(nullptr);
        // Arguments that main() would not give to the window end here, with a code of their own.
        if (hydravelon::ProgramFor(argc - 1, arguments.data()) != hydravelon::ProgramKind::Window)
            return 3;
        return hydravelon::RunWindow(argc - 1, arguments.data(), [](hydravelon::Form1& window) {
            QTimer::singleShot(0, &window, [&window] {
                for (int list = 1; list <= 6; ++list) {
                    const auto* combo
                        = window.findChild<QComboBox*>(u"Combo" + QString::number(list));
                    std::printf("%s\n", combo->currentText().toUtf8().constData());
                }
                const auto* text3 = window.findChild<QLineEdit*>(QStringLiteral("Text3"));
                std::printf("%s\n", text3->text().toUtf8().constData());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    }
    if (argc != 2)
        return 2;
    const bool exitOnInput = std::strcmp(argv[1], "exit") == 0;
    // Qt sees the program's name alone.
    return hydravelon::RunWindow(1, argv, [exitOnInput](hydravelon::Form1& window) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
        input->setEnabled(exitOnInput);
        QObject::connect(input, &QSocketNotifier::activated, [] { std::exit(1); });

        QTimer::singleShot(0, &window, [&window] {
            window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            auto* label1 = window.findChild<QLabel*>(QStringLiteral("Label1"));
            QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label1->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(label1, &hover);
            const QString tip = label1->toolTip().replace(u'\n', u' ');
            std::printf("%s\n%s\n", label1->text().toUtf8().constData(), tip.toUtf8().constData());
            std::fflush(stdout);
        });
    });
}
