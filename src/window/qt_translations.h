// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QTranslator>

namespace hydravelon
{

// Qt's own texts in the language of `locale` while it lives: the buttons and labels of the file
// dialogs, the standard context menus of the boxes. Qt's catalogue for the language comes from
// Qt's translations folder (Debian's qt6-translations-l10n); a language without one, or English,
// keeps Qt's English texts. Needs the application object.
class QtTranslations final
{
public:
    explicit QtTranslations(const QLocale& locale);
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    bool Loaded() const { return m_loaded; }

private:
    // Its destructor takes it out of the application again.
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace hydravelon
