// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_protocol.h"

#include "czech_forms.h"
#include "figure_texts.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace hydravelon
{

namespace
{

// The PDF's resolution. Every length on the page, from Dots and from the writer's size, is counted
// in dots at this density.
constexpr int kDotsPerInch = 300;

double Dots(double millimetres)
{
    // Converts millimetres to dots at 25.4 mm per inch: 10 mm gives 10 × 300 / 25.4 ≈ 118.1 dots.
    return millimetres * kDotsPerInch / 25.4;
}

QFont Font(double points, bool bold = false)
{
    // DejaVu Sans has every Czech letter; the PDF carries the glyphs it uses.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Writes from the top of a page down, and starts a new page where the next piece would not fit.
class PageFlow
{
public:
    // Width and bottom are the writer's paintable size in dots, inside the 15 mm margins set in
    // WriteProtocolPdf, so y = 0 is the top margin of each page.
    PageFlow(QPdfWriter& writer, QPainter& painter)
        : m_writer(writer)
        , m_painter(painter)
        , m_width(writer.width())
        , m_bottom(writer.height())
    {
    }

    double Width() const { return m_width; }
    double Top() const { return m_y; }

    void Need(double height)
    {
        // Breaks only when something is already on the page. A piece taller than a whole page is
        // therefore drawn at the top of a page and runs past the bottom, rather than starting page
        // after page.
        if (m_y + height > m_bottom && m_y > 0) {
            m_writer.newPage();
            m_y = 0;
        }
    }
    void Skip(double height) { m_y += height; }

    // A paragraph, wrapped between words, or within a word wider than the page.
    void Text(const QString& text, const QFont& font)
    {
        m_painter.setFont(font);
        QTextOption wrapped(Qt::AlignLeft);
        wrapped.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Measures against a box 1e6 dots tall, so the height found is the wrapped text's own
        // height; that height is reserved with Need before drawing.
        const QRectF box = m_painter.boundingRect(QRectF(0, 0, m_width, 1e6), text, wrapped);
        Need(box.height());
        m_painter.drawText(QRectF(0, m_y, m_width, box.height()), text, wrapped);
        m_y += box.height();
    }
    // Each line a paragraph of its own: one that does not fit goes to the next page whole, and
    // no line's direction reaches into the next.
    void Lines(const QStringList& lines, const QFont& font)
    {
        for (const QString& line : lines)
            Text(line, font);
    }

    // A table whose columns take the given shares of the width; the first row is its header,
    // repeated on a new page.
    void Table(const std::vector<double>& shares, const QList<QStringList>& rows)
    {
        // 0.8 mm inside each side of every cell, about 9.4 dots.
        const double padding = Dots(0.8);
        const auto heightOf = [&](const QStringList& cells) {
            double height = 0;
            // `shares` needs an entry for every cell of a row, because cell i is measured and
            // drawn at width shares[i] × m_width.
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QRectF box
                    = m_painter.boundingRect(QRectF(0, 0, shares[i] * m_width - 2 * padding, 1e6),
                        Qt::TextWordWrap, cells[i]);
                height = std::max(height, box.height());
            }
            return height + 2 * padding;
        };
        const auto draw = [&](const QStringList& cells, bool header) {
            // The font is set before heightOf runs, because heightOf measures with the painter's
            // current font.
            m_painter.setFont(Font(7.5, header));
            const double height = heightOf(cells);
            double x = 0;
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QRectF cell(x, m_y, shares[i] * m_width, height);
                m_painter.drawRect(cell);
                m_painter.drawText(cell.adjusted(padding, padding, -padding, -padding),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, cells[i]);
                x += cell.width();
            }
            m_y += height;
        };
        m_painter.setPen(QPen(Qt::black, Dots(0.15)));
        for (qsizetype row = 0; row < rows.size(); ++row) {
            m_painter.setFont(Font(7.5, row == 0));
            // For the header, the height includes the first data row, so the header never ends a
            // page alone. With only a header, 1 % 1 is 0 and the header is counted twice.
            const double height
                = heightOf(rows[row]) + (row == 0 ? heightOf(rows[1 % rows.size()]) : 0);
            const double before = m_y;
            Need(height);
            // m_y drops below `before` only when Need started a new page; the header is then drawn
            // again above the row.
            if (row > 0 && m_y < before)
                draw(rows.front(), true);
            draw(rows[row], row == 0);
        }
    }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
    double m_width;
    double m_bottom;
    double m_y = 0;
};

// Ticks at 1, 2 or 5 times a power of ten, about `count` over the range.
std::vector<double> Ticks(double low, double high, int count)
{
    // For low 0, high 7 and count 6: rough ≈ 1.17 and power is 1. A step of 1 is below rough, so
    // the step becomes 2, which is at least rough and stops the loop. The ticks are 0, 2, 4, 6.
    const double rough = (high - low) / count;
    const double power = std::pow(10, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : { 2.0, 5.0, 10.0 }) {
        if (step >= rough)
            break;
        step = power * factor;
    }
    std::vector<double> ticks;
    // The tolerance of 1e-9 steps keeps a tick whose sum lands just past `high`. It also snaps a
    // sum near zero to exactly 0, so no label reads "-0".
    for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step)
        ticks.push_back(std::fabs(tick) < step * 1e-9 ? 0 : tick);
    return ticks;
}

int DecimalsOf(double step)
{
    // Decimals that a tick step needs: a step of 0.2 gives ceil(0.699) = 1, 5 gives 0 and 0.05
    // gives 2. The result is clamped to 0 to 6.
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// The constant against the flow: the runs as small grey dots, each point's constant with bars of
// its standard deviation, the series' constant as a dashed line.
void DrawPlot(QPainter& painter, const QRectF& area, const CalibrationProtocol& protocol,
    const QLocale& locale)
{
    const FlowUnit unit = protocol.unit;
    const SeriesFigures& figures = protocol.figures;
    // The ranges start inverted, so the first run or point sets them.
    double flowLow = 1e300, flowHigh = -1e300, low = 1e300, high = -1e300;
    for (const SeriesRun& run : protocol.runs) {
        flowLow = std::min(flowLow, run.MeanFlow(unit));
        flowHigh = std::max(flowHigh, run.MeanFlow(unit));
        low = std::min(low, run.Constant(unit));
        high = std::max(high, run.Constant(unit));
    }
    for (const SeriesPoint& point : figures.points) {
        // A point with no deviation widens the range by its constant alone.
        const double spread = point.deviation.value_or(0);
        low = std::min(low, point.constant - spread);
        high = std::max(high, point.constant + spread);
    }
    const auto widen = [](double& from, double& to) {
        // The margin is 10 % of the span, but at least 0.5 % of the upper end's size plus a tiny
        // constant. Equal values therefore still give a span to divide by: constants all at 20
        // give 19.9 to 20.1.
        const double margin = std::max((to - from) * 0.1, std::fabs(to) * 0.005 + 1e-12);
        from -= margin;
        to += margin;
    };
    widen(flowLow, flowHigh);
    widen(low, high);

    const QFont small = Font(7);
    painter.setFont(small);
    const double textHeight = painter.fontMetrics().height();
    // Leaves 18 mm on the left for the constant labels, one text line above for the title, and two
    // and a half lines below for the flow labels and the axis title.
    const QRectF plot = area.adjusted(Dots(18), textHeight, -Dots(4), -2.5 * textHeight);
    const auto x = [&](double flow) {
        return plot.left() + (flow - flowLow) / (flowHigh - flowLow) * plot.width();
    };
    // The page's y grows downward, so a larger constant is drawn higher.
    const auto y = [&](double constant) {
        return plot.bottom() - (constant - low) / (high - low) * plot.height();
    };

    painter.setPen(QPen(Qt::lightGray, Dots(0.1)));
    const std::vector<double> flowTicks = Ticks(flowLow, flowHigh, 6);
    const std::vector<double> constantTicks = Ticks(low, high, 5);
    // The spacing of the ticks sets the decimals of their labels; with fewer than two ticks, 2
    // decimals are used for the flow and 3 for the constant.
    const int flowDecimals = flowTicks.size() > 1 ? DecimalsOf(flowTicks[1] - flowTicks[0]) : 2;
    const int constantDecimals
        = constantTicks.size() > 1 ? DecimalsOf(constantTicks[1] - constantTicks[0]) : 3;
    for (const double tick : flowTicks) {
        painter.setPen(QPen(Qt::lightGray, Dots(0.1)));
        painter.drawLine(QPointF(x(tick), plot.top()), QPointF(x(tick), plot.bottom()));
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(x(tick) - Dots(10), plot.bottom() + Dots(0.5), Dots(20), textHeight),
            Qt::AlignHCenter | Qt::AlignTop, locale.toString(tick, 'f', flowDecimals));
    }
    for (const double tick : constantTicks) {
        painter.setPen(QPen(Qt::lightGray, Dots(0.1)));
        painter.drawLine(QPointF(plot.left(), y(tick)), QPointF(plot.right(), y(tick)));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), y(tick) - textHeight / 2,
                             plot.left() - area.left() - Dots(1), textHeight),
            Qt::AlignRight | Qt::AlignVCenter, locale.toString(tick, 'f', constantDecimals));
    }
    painter.setPen(QPen(Qt::black, Dots(0.2)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.drawText(
        QRectF(plot.left(), plot.bottom() + textHeight * 1.2, plot.width(), textHeight),
        Qt::AlignHCenter, u"Průtok (" + FlowUnitText(unit) + u')');
    painter.drawText(QRectF(area.left(), area.top(), area.width(), textHeight), Qt::AlignLeft,
        u"Konstanta pro " + FlowUnitText(unit));

    // The clip keeps the marks inside the frame. restore then lifts the clip and the brush before
    // the caption text that follows.
    painter.save();
    painter.setClipRect(plot);
    if (figures.constant) {
        painter.setPen(QPen(Qt::darkGray, Dots(0.25), Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y(*figures.constant)),
            QPointF(plot.right(), y(*figures.constant)));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    // The runs are drawn before the points, so the black point marks lie on top of the grey dots.
    for (const SeriesRun& run : protocol.runs)
        painter.drawEllipse(
            QPointF(x(run.MeanFlow(unit)), y(run.Constant(unit))), Dots(0.5), Dots(0.5));
    for (const SeriesPoint& point : figures.points) {
        const QPointF centre(x(point.meanFlow), y(point.constant));
        if (point.deviation) {
            painter.setPen(QPen(Qt::black, Dots(0.25)));
            const double top = y(point.constant + *point.deviation);
            const double bottom = y(point.constant - *point.deviation);
            const double cap = Dots(1.2);
            painter.drawLine(QPointF(centre.x(), top), QPointF(centre.x(), bottom));
            painter.drawLine(QPointF(centre.x() - cap, top), QPointF(centre.x() + cap, top));
            painter.drawLine(QPointF(centre.x() - cap, bottom), QPointF(centre.x() + cap, bottom));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(centre, Dots(0.9), Dots(0.9));
    }
    painter.restore();
}

// A text the user typed, as a protocol shows it: at most kProtocolFieldLength characters, and
// in a direction of its own, so that a right-to-left mark in it turns nothing around it.
QString Field(const QString& text)
{
    // simplified turns line breaks and runs of blanks into single spaces, so a field stays on one
    // line of its paragraph.
    QString shown = text.simplified();
    if (shown.size() > kProtocolFieldLength) {
        // Cut to 199 units so that, with "…" added, the text is exactly kProtocolFieldLength
        // UTF-16 units long.
        shown.truncate(kProtocolFieldLength - 1);
        // No half of a surrogate pair at the cut.
        if (shown.back().isHighSurrogate())
            shown.chop(1);
        shown += u'…';
    }
    return QChar(0x2068) + shown + QChar(0x2069); // first strong isolate … pop directional isolate
}

} // namespace

bool WriteProtocolPdf(const QString& path, const CalibrationProtocol& protocol)
{
    // A count grouped as "7,200" would read as seven point two beside the Czech texts.
    const QLocale& locale = CzechLocale();
    // Whole or not at all: a protocol that fails half way leaves the file that was there.
    QSaveFile file(path);
    // Returning before anything is written leaves the file that was there; QSaveFile replaces it
    // only on commit.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Kalibrační protokol"));
    writer.setCreator(QStringLiteral("hydravelon"));
    QPainter painter;
    // When painting cannot begin, the save file is dropped without a commit, so the target stays
    // as it was.
    if (!painter.begin(&writer))
        return false;

    const FlowUnit unit = protocol.unit;
    const SeriesFigures& figures = protocol.figures;
    const QString unitText = FlowUnitText(unit);
    // Fixed decimals in `locale`: 12.5 with 3 decimals gives "12,500" in the Czech form.
    const auto number
        = [&](double value, int decimals) { return locale.toString(value, 'f', decimals); };
    const auto percent = [&](std::optional<double> share, int decimals = 3) {
        return PercentText(share, locale, decimals);
    };

    PageFlow page(writer, painter);
    page.Text(QStringLiteral("Kalibrační protokol"), Font(18, true));
    page.Skip(Dots(3));
    QStringList about;
    about << u"Měřidlo: "
            + (protocol.meter.isEmpty() ? QStringLiteral("neuvedeno") : Field(protocol.meter));
    about << u"Datum a čas: " + locale.toString(protocol.written, u"d. M. yyyy HH:mm");
    if (!protocol.place.isEmpty())
        about << u"Místo: " + Field(protocol.place);
    if (!protocol.operatorName.isEmpty())
        about << u"Kalibroval: " + Field(protocol.operatorName);
    about << u"Standardní nejistota referenčního objemu: " + percent(protocol.volumeUncertainty, 2);
    about << u"Šíře bodu průtoku: " + percent(protocol.pointShare, 0)
            + u" (běhy s průtokem o méně než tolik vyšším než nejpomalejší běh bodu)";
    about << u"Konstanta K pro průtok v " + unitText + u": průtok = frekvence / K";
    page.Lines(about, Font(10));

    page.Skip(Dots(5));
    page.Text(QStringLiteral("Běhy"), Font(12, true));
    page.Skip(Dots(1.5));
    QList<QStringList> runRows { { QStringLiteral("Č."), QStringLiteral("Začátek"),
        QStringLiteral("Konec"), QStringLiteral("Frekvence (Hz)"), u"Průtok (" + unitText + u')',
        QStringLiteral("Impulsy"), QStringLiteral("Objem (l)"), QStringLiteral("Konstanta"),
        QStringLiteral("Odchylka od průměru"), QStringLiteral("Bod"),
        QStringLiteral("Poznámka") } };
    // The deviation column divides by figures.constant, so it needs that value whenever there are
    // runs. pointOfRun holds each run's point counted from 0 and is shown counted from 1.
    for (std::size_t i = 0; i < protocol.runs.size(); ++i) {
        const SeriesRun& run = protocol.runs[i];
        const double constant = run.Constant(unit);
        runRows << QStringList { QString::number(i + 1), locale.toString(run.start, u"HH:mm:ss"),
            locale.toString(run.end, u"HH:mm:ss"), number(run.MeanFrequency(), 3),
            number(run.MeanFlow(unit), 4), number(run.pulses, 1),
            locale.toString(run.volumeLitres, 'f', QLocale::FloatingPointShortest),
            number(constant, 5), percent((constant - *figures.constant) / *figures.constant, 2),
            QString::number(figures.pointOfRun[i] + 1), RunMarkText(run) };
    }
    // The eleven shares add up to 1.0, the full width; the note column takes the most.
    page.Table({ 0.03, 0.08, 0.08, 0.1, 0.1, 0.09, 0.07, 0.09, 0.1, 0.04, 0.22 }, runRows);

    page.Skip(Dots(5));
    page.Text(QStringLiteral("Body průtoku"), Font(12, true));
    page.Skip(Dots(1.5));
    QList<QStringList> pointRows { { QStringLiteral("Bod"), u"Průtok (" + unitText + u')',
        QStringLiteral("Běhů"), QStringLiteral("Konstanta"), QStringLiteral("Směrodatná odchylka"),
        QStringLiteral("Opakovatelnost") } };
    for (std::size_t i = 0; i < figures.points.size(); ++i) {
        const SeriesPoint& point = figures.points[i];
        pointRows << QStringList { QString::number(i + 1), number(point.meanFlow, 4),
            QString::number(point.runs.size()), number(point.constant, 5),
            point.deviation ? number(*point.deviation, 5) : QStringLiteral("neznámá"),
            percent(point.repeatability) };
    }
    // These six shares add up to 1.0 as well.
    page.Table({ 0.1, 0.18, 0.1, 0.18, 0.22, 0.22 }, pointRows);

    page.Skip(Dots(5));
    page.Text(QStringLiteral("Výsledek série"), Font(12, true));
    page.Skip(Dots(1.5));
    QStringList result;
    // Without a series constant, the result section has its heading and nothing under it.
    if (figures.constant) {
        result << u"Konstanta série (průměr konstant bodů): " + number(*figures.constant, 5);
        result << u"Linearita (největší odchylka bodu od konstanty série): "
                + percent(figures.linearity);
        result << u"Rozšířená nejistota konstanty (k = 2): "
                + (figures.expandedUncertainty
                        ? QString(u"± " + percent(figures.expandedUncertainty) + u" (± "
                            + number(*figures.expandedUncertainty * *figures.constant, 5)
                            + u"), z nejistoty objemu a z opakovatelnosti bodů s aspoň dvěma běhy ("
                            + QString::number(figures.pointsInUncertainty) + u" z "
                            + QString::number(figures.points.size()) + u')')
                        : QStringLiteral("neznámá, žádný bod nemá aspoň dva běhy"));
    }
    page.Lines(result, Font(10));

    page.Skip(Dots(5));
    const double plotHeight = Dots(85);
    // Reserves the plot and 12 mm for its caption together, so the caption is not cut off from the
    // plot by a page break.
    page.Need(plotHeight + Dots(12));
    DrawPlot(painter, QRectF(0, page.Top(), page.Width(), plotHeight), protocol, locale);
    page.Skip(plotHeight);
    page.Text(QStringLiteral("Černě konstanta bodu s úsečkami ± směrodatná odchylka jeho běhů, "
                             "šedě jednotlivé běhy, čárkovaně konstanta série."),
        Font(8));

    page.Skip(Dots(12));
    page.Text(QStringLiteral("Podpis: ………………………………"), Font(10));
    // && skips the commit when painting fails to end, so a failed protocol leaves the earlier file
    // in place.
    return painter.end() && file.commit();
}

} // namespace hydravelon
