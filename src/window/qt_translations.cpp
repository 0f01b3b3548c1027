// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace hydravelon
{

QtTranslations::QtTranslations(const QLocale& locale)
{
    // "qt" is the catalogue that takes in those of the Qt modules (qtbase and the others).
    m_loaded = m_translator.load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&m_translator);
}

} // namespace hydravelon
