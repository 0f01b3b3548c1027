// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program with its window, as main() runs it, started as a user would start it: once the
// window is shown, SPUŠTĚNÍ MĚŘENÍ is pressed with the lists as they are and, with --record, the
// record window is opened as Ctrl+G opens it. bench/peer_figures.sh runs it on a virtual X server
// beside small Python programs that do the same work, and measures what each costs.

#include "form1.h"
#include "window_program.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    // --record is this program's own; every other argument goes to the program as given.
    bool openRecord = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0)
            openRecord = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return hydravelon::RunWindow(count, arguments.data(), [openRecord](hydravelon::Form1& window) {
        // As the user would: the start button, and the record window's shortcut.
        QTimer::singleShot(0, &window, [&window, openRecord] {
            auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1"));
            if (!start) {
                std::fprintf(stderr, "no start button\n");
                std::exit(1);
            }
            start->click();
            // The harness waits for this line before it measures.
            if (auto* status = window.findChild<QLabel*>(QStringLiteral("Label1")))
                std::fprintf(stderr, "%s\n", qPrintable(status->text()));
            if (!openRecord)
                return;
            for (QAction* action : window.actions()) {
                if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_G))
                    action->trigger();
            }
        });
    });
}
