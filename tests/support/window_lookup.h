// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Finding the program's controls and windows by the object names they are given.

#include <QApplication>
#include <QStringView>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace hydravelon::testing
{

// The control called `name` in `window`; a test that asks for one the window lacks fails loudly.
template <typename Widget = QWidget> Widget* Control(const QWidget& window, const char* name)
{
    auto* control = window.findChild<Widget*>(QLatin1StringView(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

// The shown or hidden top-level window called `name`, nullptr when there is none.
inline QWidget* TopLevelWindow(QStringView name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

// The record window, once the main window opened it.
inline QWidget* RecordWindowOf()
{
    return TopLevelWindow(u"RecordWindow");
}

} // namespace hydravelon::testing
