// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"
#include "measurement_record.h"
#include "record_window.h"
#include "wait_for.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;
using testing::WaitFor;

template <typename Widget = QWidget> Widget* Control(const QWidget& window, const char* name)
{
    auto* control = window.findChild<Widget*>(QLatin1StringView(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

QString TextOf(const QWidget& window, const char* name)
{
    return Control<QLabel>(window, name)->text();
}

QChart* ChartOf(const QWidget& window)
{
    return Control<QChartView>(window, "Plot")->chart();
}

QLineSeries* SeriesOf(const QWidget& window, int index)
{
    return qobject_cast<QLineSeries*>(ChartOf(window)->series().at(index));
}

// The time axis counts milliseconds since the epoch.
QCategoryAxis* TimeAxisOf(const QWidget& window)
{
    return qobject_cast<QCategoryAxis*>(ChartOf(window)->axes(Qt::Horizontal).first());
}

double Milliseconds(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch());
}

QValueAxis* ValueAxisOf(const QWidget& window, Qt::Alignment side)
{
    for (QAbstractAxis* axis : ChartOf(window)->axes(Qt::Vertical)) {
        if (axis->alignment() == side)
            return qobject_cast<QValueAxis*>(axis);
    }
    return nullptr;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Local time, as the main window stamps its readings.
const QDateTime kStart(QDate(2026, 12, 12), QTime(14, 5, 0));

StampedReading Stamped(milliseconds at, double frequency, double constant)
{
    Reading reading { frequency, std::nullopt, constant };
    if (constant != 0)
        reading.flow = std::round(frequency / constant * 1e5) / 1e5;
    return { reading, kStart.addMSecs(at.count()), at };
}

// A minute at one reading a second, 40 and 50 Hz by turns, constant 5: 8 and 10 l/min, which
// is 9 l/min between any two, so nine litres.
void AddAMinuteByTurns(MeasurementRecord& record)
{
    for (int second = 0; second <= 60; ++second)
        record.AddReading(Stamped(milliseconds(1000 * second), second % 2 == 0 ? 40 : 50, 5));
}

// A varying frequency around 57 Hz, as the meter sends it.
double MeterFrequency(int index)
{
    return 57 + 1.8 * std::sin(index / 40.0) + 0.6 * std::sin(index * 0.9)
        + 0.3 * std::cos(index * 2.3);
}

class RecordWindowTest : public ::testing::Test
{
protected:
    RecordWindowTest()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QTemporaryDir workDir;
    MeasurementRecord record;
    RecordWindow window { record, QLocale(QLocale::Czech, QLocale::Czechia) };
};

TEST(RecordWindowFigures, ShowTheSessionInTheWindowsLocale)
{
    const struct {
        const char* what;
        QLocale locale;
        const char16_t* frequency[3];
        const char16_t* flow[3];
        const char16_t* start;
        const char16_t* volumes[3]; // per second, per minute, per hour
    } cases[] = {
        { "Czech", QLocale(QLocale::Czech, QLocale::Czechia), { u"40", u"44,918", u"50" },
            { u"8", u"8,98361", u"10" }, u"12.12.26 14:05:00", { u"540", u"9", u"0,15" } },
        { "C", QLocale::c(), { u"40", u"44.918", u"50" }, { u"8", u"8.98361", u"10" }, nullptr,
            { u"540", u"9", u"0.15" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeasurementRecord record;
        RecordWindow window(record, c.locale);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.windowTitle(), u"Průběh měření");
        EXPECT_EQ(window.parentWidget(), nullptr);
        EXPECT_EQ(TextOf(window, "Readings"), u"0");
        EXPECT_EQ(TextOf(window, "FrequencyMean"), u"–");

        record.BeginSession();
        AddAMinuteByTurns(record);
        window.Redraw();
        EXPECT_EQ(TextOf(window, "Readings"), u"61");
        EXPECT_EQ(TextOf(window, "Duration"), u"0:01:00");
        const char* const frequencyNames[]
            = { "FrequencyMinimum", "FrequencyMean", "FrequencyMaximum" };
        const char* const flowNames[] = { "FlowMinimum", "FlowMean", "FlowMaximum" };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(TextOf(window, frequencyNames[i]), QString::fromUtf16(c.frequency[i]));
            EXPECT_EQ(TextOf(window, flowNames[i]), QString::fromUtf16(c.flow[i]));
        }
        if (c.start) {
            EXPECT_EQ(TextOf(window, "Start"), QString::fromUtf16(c.start));
            EXPECT_EQ(TextOf(window, "End"), u"12.12.26 14:06:00");
        }

        // The unit turns the same integral into litres and names the flow everywhere.
        auto* unit = Control<QComboBox>(window, "FlowUnit");
        EXPECT_EQ(unit->currentText(), u"l/min");
        const char16_t* const units[] = { u"l/s", u"l/min", u"l/h" };
        for (int i : { 0, 2, 1 }) {
            unit->setCurrentIndex(i);
            window.Redraw();
            EXPECT_EQ(TextOf(window, "Volume"), QString::fromUtf16(c.volumes[i]));
            const QString title = u"Průtok (" + QString::fromUtf16(units[i]) + u')';
            EXPECT_EQ(TextOf(window, "FlowTitle"), title + u':');
            EXPECT_EQ(ValueAxisOf(window, Qt::AlignRight)->titleText(), title);
            EXPECT_EQ(SeriesOf(window, 1)->name(), title);
        }
        EXPECT_EQ(record.Unit(), FlowUnit::PerMinute);
    }
}

TEST_F(RecordWindowTest, PlotsBothCurvesOnTheirOwnAxesOverTheSession)
{
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    QLineSeries* frequency = SeriesOf(window, 0);
    QLineSeries* flow = SeriesOf(window, 1);
    // Fewer readings than pixel columns: each is a point of its own.
    ASSERT_EQ(frequency->count(), 61);
    ASSERT_EQ(flow->count(), 61);
    EXPECT_EQ(frequency->at(0), QPointF(double(kStart.toMSecsSinceEpoch()), 40));
    EXPECT_EQ(flow->at(60), QPointF(double(kStart.addSecs(60).toMSecsSinceEpoch()), 8));
    EXPECT_EQ(TimeAxisOf(window)->min(), Milliseconds(kStart));
    EXPECT_EQ(TimeAxisOf(window)->max(), Milliseconds(kStart.addSecs(60)));
    // The time is labelled at round times of the clock.
    const QStringList labels = TimeAxisOf(window)->categoriesLabels();
    EXPECT_EQ(labels.first(), u"14:05:00");
    EXPECT_EQ(labels.last(), u"14:06:00");
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        const QTime time = QTime::fromString(label, u"HH:mm:ss");
        EXPECT_EQ(time.second() % 10, 0);
        EXPECT_EQ(
            TimeAxisOf(window)->endValue(label), Milliseconds(QDateTime(kStart.date(), time)));
    }
    EXPECT_GE(labels.size(), 4);
    QValueAxis* hertz = ValueAxisOf(window, Qt::AlignLeft);
    QValueAxis* litres = ValueAxisOf(window, Qt::AlignRight);
    EXPECT_EQ(hertz->titleText(), u"Frekvence (Hz)");
    EXPECT_LT(hertz->min(), 40);
    EXPECT_GT(hertz->max(), 50);
    EXPECT_LT(litres->min(), 8);
    EXPECT_GT(litres->max(), 10);
    EXPECT_TRUE(frequency->attachedAxes().contains(hertz));
    EXPECT_TRUE(flow->attachedAxes().contains(litres));

    // Ten readings a second for ten minutes: the plot draws a few points a pixel column, not
    // every reading, and still reaches the lowest and the highest.
    record.BeginSession();
    for (int i = 0; i < 6000; ++i)
        record.AddReading(Stamped(milliseconds(100 * i), MeterFrequency(i), 7.5));
    window.Redraw();
    const int columns = int(ChartOf(window)->plotArea().width());
    EXPECT_GT(columns, 300);
    EXPECT_LE(frequency->count(), 2 * columns);
    EXPECT_GE(frequency->count(), columns - 1);
    double lowest = kInfinity;
    double highest = -kInfinity;
    for (int i = 0; i < 6000; ++i) {
        lowest = std::min(lowest, MeterFrequency(i));
        highest = std::max(highest, MeterFrequency(i));
    }
    double shownLowest = kInfinity;
    double shownHighest = -kInfinity;
    for (const QPointF& point : frequency->points()) {
        shownLowest = std::min(shownLowest, point.y());
        shownHighest = std::max(shownHighest, point.y());
    }
    EXPECT_EQ(shownLowest, lowest);
    EXPECT_EQ(shownHighest, highest);
    EXPECT_LE(hertz->min(), lowest);
    EXPECT_GE(hertz->max(), highest);
}

TEST_F(RecordWindowTest, FollowsTheNewestReadingUntilTheUserMovesTheTimeAxis)
{
    auto* span = Control<QComboBox>(window, "Span");
    auto* follow = Control<QPushButton>(window, "Follow");
    EXPECT_EQ(span->currentText(), u"Celé měření");
    record.BeginSession();
    int next = 0;
    const auto addSeconds = [&](int seconds) {
        for (const int end = next + 10 * seconds; next < end; ++next)
            record.AddReading(Stamped(milliseconds(100 * next), MeterFrequency(next), 7.5));
    };
    const auto shown = [&] {
        return std::pair { TimeAxisOf(window)->min(), TimeAxisOf(window)->max() };
    };
    const auto at = [](const QDateTime& time, int seconds = 0) {
        return Milliseconds(time.addSecs(seconds));
    };
    const auto newest = [&] { return kStart.addMSecs(qint64 { 100 } * (next - 1)); };

    // A span fills from the start of the session, then moves along.
    addSeconds(10);
    span->setCurrentIndex(0);
    Q_EMIT span->activated(0);
    EXPECT_EQ(span->currentText(), u"1 min");
    EXPECT_EQ(shown(), std::pair(at(kStart), at(kStart, 60)));
    addSeconds(120);
    window.Redraw();
    EXPECT_EQ(shown(), std::pair(at(newest(), -60), at(newest())));
    EXPECT_FALSE(follow->isEnabled());

    // The wheel zooms in around the pointer, and the plot stays where the user put it.
    QWidget* viewport = Control<QChartView>(window, "Plot")->viewport();
    const QRectF area = ChartOf(window)->plotArea();
    const QPointF middle = area.center();
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    const auto zoomed = shown();
    EXPECT_DOUBLE_EQ(zoomed.second - zoomed.first, 0.8 * 60'000);
    EXPECT_DOUBLE_EQ((zoomed.first + zoomed.second) / 2, at(newest(), -30));
    EXPECT_TRUE(follow->isEnabled());
    addSeconds(30);
    window.Redraw();
    EXPECT_EQ(shown(), zoomed);
    // What it shows is the readings of that stretch only, in more detail.
    const QList<QPointF> points = SeriesOf(window, 0)->points();
    ASSERT_FALSE(points.isEmpty());
    EXPECT_GE(points.first().x(), zoomed.first);
    EXPECT_LE(points.last().x(), zoomed.second);
    EXPECT_LT(points.last().x(), at(newest(), -5));

    // A drag with the right button pans back in time.
    QTest::mousePress(viewport, Qt::RightButton, {}, middle.toPoint());
    QTest::mouseMove(viewport, (middle + QPointF(100, 0)).toPoint());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, (middle + QPointF(100, 0)).toPoint());
    EXPECT_LT(shown().second, zoomed.second);
    EXPECT_NEAR(shown().second - shown().first, zoomed.second - zoomed.first, 1);

    QTest::mouseClick(follow, Qt::LeftButton);
    EXPECT_EQ(shown(), std::pair(at(newest(), -60), at(newest())));
    EXPECT_FALSE(follow->isEnabled());

    // Picking a span follows too.
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_TRUE(follow->isEnabled());
    span->setCurrentIndex(3);
    Q_EMIT span->activated(3);
    EXPECT_EQ(shown(), std::pair(at(kStart), at(newest())));
    EXPECT_FALSE(follow->isEnabled());
}

TEST_F(RecordWindowTest, RedrawsAtOnceAfterAQuietSpellAtMostOnceAnIntervalAndOnlyWhileVisible)
{
    record.BeginSession();
    QLineSeries* frequency = SeriesOf(window, 0);
    int redraws = 0;
    QObject::connect(frequency, &QXYSeries::pointsReplaced, [&] { ++redraws; });

    // Fifty readings in quick succession are drawn together.
    for (int i = 0; i < 50; ++i) {
        record.AddReading(Stamped(milliseconds(100 * i), MeterFrequency(i), 7.5));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(WaitFor([&] { return frequency->count() == 50; }));
    QTest::qWait(int(2 * RecordWindow::kRedrawInterval.count()));
    EXPECT_GE(redraws, 1);
    EXPECT_LE(redraws, 5);

    // After a quiet interval a reading is drawn as soon as the event loop is free.
    redraws = 0;
    record.AddReading(Stamped(milliseconds(4900), 57, 7.5));
    QTest::qWait(50);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(frequency->count(), 51);

    window.hide();
    redraws = 0;
    record.AddReading(Stamped(milliseconds(5000), 57, 7.5));
    QTest::qWait(int(2 * RecordWindow::kRedrawInterval.count()));
    window.Redraw();
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(frequency->count(), 51);
    window.show();
    EXPECT_EQ(frequency->count(), 52);
}

bool HasRed(QWidget& widget)
{
    const QImage picture = widget.grab().toImage();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor color = picture.pixelColor(x, y);
            if (color.red() > 150 && color.green() < 80 && color.blue() < 80)
                return true;
        }
    }
    return false;
}

TEST_F(RecordWindowTest, TellsWhetherAndWhereItRecordsAndWhyItStopped)
{
    auto* status = Control<QLabel>(window, "RecordingStatus");
    auto* problem = Control<QLabel>(window, "Problem");
    auto* stop = Control<QPushButton>(window, "StopRecording");
    EXPECT_EQ(Control<QPushButton>(window, "Record")->text(), u"Nahrávat do CSV…");
    EXPECT_EQ(status->text(), u"Nenahrává se");
    EXPECT_FALSE(problem->isVisible());
    EXPECT_FALSE(stop->isEnabled());

    // A FIFO is refused at once, and the window says why.
    const QString fifo = workDir.filePath(u"fifo.csv"_qs);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(window.RecordTo(fifo));
    EXPECT_EQ(status->text(), u"Nenahrává se");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(u"Nahrávání se nespustilo: "))
        << problem->text().toStdString();
    EXPECT_TRUE(HasRed(*problem));

    ASSERT_TRUE(QDir(workDir.path()).mkdir(u"sub"_qs));
    const QString path = workDir.filePath(u"sub/záznam.csv"_qs);
    ASSERT_TRUE(window.RecordTo(path));
    EXPECT_EQ(status->text(), u"Nahrává se do " + path);
    EXPECT_FALSE(problem->isVisible());
    EXPECT_TRUE(stop->isEnabled());

    // The recording belongs to the record: closing the window leaves it running.
    record.BeginSession();
    window.close();
    record.AddReading(Stamped(milliseconds(0), 45, 7.5));
    EXPECT_TRUE(record.IsRecording());
    window.show();
    EXPECT_EQ(status->text(), u"Nahrává se do " + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
        "time;frequency_Hz;flow;constant;volume_L\r\n" + IsoTimeWithOffset(kStart).toUtf8()
            + ";45;6;7,5;0\r\n");

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(status->text(), u"Nenahrává se");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(problem->isVisible());

    // A recording that stops on its own says so in red, and the session goes on.
    ASSERT_TRUE(window.RecordTo(path));
    ASSERT_TRUE(QDir(workDir.filePath(u"sub"_qs)).removeRecursively());
    record.AddReading(Stamped(milliseconds(1000), 45, 7.5));
    EXPECT_EQ(status->text(), u"Nenahrává se");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(u"Nahrávání se zastavilo: "))
        << problem->text().toStdString();
    EXPECT_TRUE(HasRed(*problem));
    window.Redraw();
    EXPECT_EQ(TextOf(window, "Readings"), u"2");
}

TEST_F(RecordWindowTest, SavesThePlotAsPngOrSvg)
{
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    const QSize plotSize = Control<QChartView>(window, "Plot")->size();
    const struct {
        const char* name;
        bool saved;
        QByteArray start;
    } cases[] = {
        { "plot.png", true, "\x89PNG" },
        { "plot.svg", true, "<?xml" },
        { "Graf.SVG", true, "<?xml" },
        { "no folder/plot.png", false, {} },
        { "no folder/plot.svg", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = workDir.filePath(QString::fromUtf8(c.name));
        EXPECT_EQ(window.SavePlot(path), c.saved);
        auto* problem = Control<QLabel>(window, "Problem");
        EXPECT_EQ(problem->isVisible(), !c.saved);
        if (!c.saved) {
            EXPECT_EQ(problem->text(), u"Graf se nepodařilo uložit do " + path);
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.start));
        if (c.start == "\x89PNG") {
            EXPECT_EQ(QImage::fromData(bytes).size(), plotSize);
        } else {
            EXPECT_TRUE(bytes.contains("<svg"));
            EXPECT_TRUE(bytes.contains("<title>Průběh měření</title>"));
        }
    }
}

TEST(RecordWindowPicture, SavesAScreenshotToLookAt)
{
    MeasurementRecord record;
    RecordWindow window(record, QLocale(QLocale::Czech, QLocale::Czechia));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    record.BeginSession();
    // A minute at ten readings a second.
    for (int i = 0; i < 600; ++i)
        record.AddReading(Stamped(milliseconds(100 * i), MeterFrequency(i), 7.5));
    window.Redraw();
    QTest::qWait(50);
    window.Redraw();
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(HYDRAVELON_RECORD_SCREENSHOT)));
    EXPECT_GT(SeriesOf(window, 0)->count(), 0);
    EXPECT_GT(SeriesOf(window, 1)->count(), 0);
}

} // namespace
} // namespace hydravelon
