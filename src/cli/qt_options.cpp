// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace hydravelon
{

namespace
{

// What QGuiApplication, QApplication and the X11 platform take from the command line (the X11
// ones only on X11). None is the name of one of the program's own options.
constexpr std::array<std::u16string_view, 16> kWithValue { u"platform", u"platformpluginpath",
    u"platformtheme", u"plugin", u"qwindowgeometry", u"qwindowtitle", u"qwindowicon", u"session",
    u"style", u"stylesheet", u"display", u"name", u"geometry", u"title", u"icon", u"visual" };
constexpr std::array<std::u16string_view, 7> kFlags { u"reverse", u"widgetcount", u"nograb",
    u"dograb", u"sync", u"cmap", u"testability" };
// These also come as -style=Fusion.
constexpr std::array<std::u16string_view, 3> kWithAttachedValue { u"style", u"stylesheet",
    u"qmljsdebugger" };

template <std::size_t N>
bool Among(const std::array<std::u16string_view, N>& names, QStringView name)
{
    return std::any_of(names.begin(), names.end(),
        [name](std::u16string_view known) { return name == QStringView(known); });
}

// The option's name without its dashes: "-style" and "--style" are both "style" to Qt.
QStringView NameOf(const QString& argument)
{
    if (argument.startsWith(u"--"))
        return QStringView(argument).mid(2);
    if (argument.startsWith(u'-'))
        return QStringView(argument).mid(1);
    return {};
}

} // namespace

SeparatedArguments SeparateQtOptions(const QStringList& arguments)
{
    SeparatedArguments separated;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QStringView name = NameOf(argument);
        const qsizetype equals = name.indexOf(u'=');
        if (argument == u"--") {
            // What follows is no option, whatever it looks like.
            separated.own << arguments.mid(i);
            break;
        }
        // An argument without a dash has an empty name, which is none of Qt's: it is the
        // program's own.
        if (Among(kFlags, name) || (equals > 0 && Among(kWithAttachedValue, name.first(equals)))) {
            separated.qt << argument;
        } else if (Among(kWithValue, name)) {
            if (i + 1 == arguments.size()) {
                separated.lacksValue = argument;
                break;
            }
            separated.qt << argument << arguments[i + 1];
            ++i;
        } else {
            separated.own << argument;
        }
    }
    return separated;
}

} // namespace hydravelon
