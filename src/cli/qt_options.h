// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

namespace hydravelon
{

// The program's arguments told apart: Qt's own options with their values (-platform offscreen,
// -style Fusion, -session ID as a session manager restarts a program; with one dash or two, as Qt
// takes them), which go to Qt with the window, and the rest, the program's own command line.
struct SeparatedArguments {
    QStringList own; // in their order
    QStringList qt;
    QString lacksValue; // Qt's option that ends the arguments without the value it takes
};

// `arguments` without the program's name.
SeparatedArguments SeparateQtOptions(const QStringList& arguments);

} // namespace hydravelon
