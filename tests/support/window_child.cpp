// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's window as main() runs it, through the same function, on the port COM1 of the
// caller's config home, started with a click. It prints the status and, on a line of its own,
// the status tooltip once the start is done, then ends the way its argument says: "wait" waits
// for a signal; "exit" calls exit(1) from the event loop once a line comes on its input, as Qt
// does when the connection to the display breaks.
//
// "settings" followed by the program's own arguments (--config FILE …) runs the window with
// them, prints the texts of Combo1 to Combo6 and Text3 a line each once it is shown, and ends.
#include "form1.h"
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

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "settings") == 0) {
        // The program's name, then its arguments as main() would have them.
        std::vector<char*> arguments { argv[0] };
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        arguments.push_back(nullptr);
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
