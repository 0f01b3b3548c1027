// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's window as main() runs it, through the same function, on the port COM1 of the
// caller's config home, started with a click. It prints the status and, on a line of its own,
// the status tooltip once the start is done, then ends the way its argument says: "wait" waits
// for a signal; "exit" calls exit(1) from the event loop once a line comes on its input, as Qt
// does when the connection to the display breaks.
#include "form1.h"
#include "window_program.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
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
