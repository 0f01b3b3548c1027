#include "save_reading.h"

#include "code_page.h"
#include "conversions.h"
#include "form_texts.h"
#include "reading_tick.h"

#include <QFile>

namespace hydravelon
{

QString LogRecord(
    const QString& timeOfDay, const QString& text1, const QString& text2, const QString& text3)
{
    return u" cas odectu : " + timeOfDay + u" frekvence " + text1 + u"  průtok v litrech " + text2
        + u" konstanta " + text3;
}

SaveOutcome SaveReading(MeterState& state, RS232& line, FormTexts& form, const QLocale& locale,
    const std::function<QTime()>& clock)
{
    ReadingTick(state, line, form, locale);
    const QString timeOfDay = TimeOfDayText(clock());
    const QString record = LogRecord(timeOfDay, form.Text1(), form.Text2(), form.Text3());
    const QByteArray bytes = ToCodePage(QString(record + u"\r\n"));

    // Unbuffered, so the whole line goes to the system in one append: a reader, or a crash,
    // never sees half of it.
    QFile file(QString::fromUtf16(kLogFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return { false, file.errorString() };
    const qint64 sizeBefore = file.isSequential() ? 0 : file.size();
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        // A line cut short by a full disk would run into the next save's line.
        if (written > 0 && !file.isSequential())
            file.resize(sizeBefore);
        file.close();
        return { false, reason };
    }
    file.close();
    return { true, {} };
}

} // namespace hydravelon
