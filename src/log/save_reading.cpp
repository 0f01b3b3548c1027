// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save_reading.h"

#include "code_page.h"
#include "conversions.h"
#include "form_texts.h"
#include "reading_tick.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace hydravelon
{

namespace
{

// A line break in a field would split the record; it is written as a blank.
QString OnOneLine(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Opens the log for appending; the reason when it cannot. It must be a regular file (a link to
// one is fine): opening a FIFO waits for a reader, and a device is no log. Nothing here waits.
std::optional<QString> OpenLog(QFile& file)
{
    constexpr auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(QString::fromUtf16(kLogFileName)).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    struct stat status {
    };
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return regular ? file.errorString() : QStringLiteral("není to obyčejný soubor");
    }
#else
    file.setFileName(QString::fromUtf16(kLogFileName));
    if (!file.open(mode))
        return file.errorString();
#endif
    return std::nullopt;
}

} // namespace

QByteArray LogLine(
    const QString& timeOfDay, const QString& text1, const QString& text2, const QString& text3)
{
    return ToCodePage(QString(u" cas odectu : " + timeOfDay + u" frekvence " + OnOneLine(text1)
        + u"  průtok v litrech " + OnOneLine(text2) + u" konstanta " + OnOneLine(text3) + u"\r\n"));
}

SaveOutcome SaveReading(MeterState& state, RS232& line, FormTexts& form, const QLocale& locale,
    const std::function<QTime()>& clock)
{
    const std::optional<Reading> shown = ReadingTick(state, line, form, locale);
    const QString timeOfDay = TimeOfDayText(clock());
    const QByteArray bytes = LogLine(timeOfDay, form.Text1(), form.Text2(), form.Text3());

    // Unbuffered, so the whole line goes to the system in one append: a reader, or a crash,
    // never sees half of it.
    QFile file;
    if (const auto failure = OpenLog(file))
        return { false, *failure, shown };
    const qint64 sizeBefore = file.size();
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        // A line cut short by a full disk would run into the next save's line.
        if (written > 0)
            file.resize(sizeBefore);
        file.close();
        return { false, reason, shown };
    }
    file.close();
    return { true, {}, shown };
}

} // namespace hydravelon
