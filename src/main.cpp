// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "command_line.h"
#include "form1.h"
#include "qt_rs232.h"
#include "termination_signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Any argument asks for the command line, which needs no display.
    if (argc > 1)
        return hydravelon::RunCommandLine(argc, argv);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(HYDRAVELON_APP_ID));
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, &hydravelon::EndProgramAtOnce);
    const hydravelon::TerminationSignals endOnSignal(&hydravelon::EndInOrder);
    window.show();
    return QApplication::exec();
}
