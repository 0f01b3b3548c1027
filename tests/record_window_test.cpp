// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"
#include "measurement_record.h"
#include "record_window.h"
#include "time_axis.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QAccessible>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;
using testing::WaitFor;

using testing::Control;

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

// The figures and the plot's numbers stand among Czech texts and take Czech forms whatever the
// window's locale, which gives the recording's CSV convention only.
TEST(RecordWindowFigures, ShowTheSessionInCzechFormsWhateverTheWindowsLocale)
{
    const struct {
        const char* what;
        QLocale locale;
    } cases[] = {
        { "Czech", QLocale(QLocale::Czech, QLocale::Czechia) },
        { "C", QLocale::c() },
        { "English", QLocale(QLocale::English, QLocale::UnitedKingdom) },
    };
    const char16_t* const frequencies[] = { u"40", u"44,918", u"50" };
    const char16_t* const flows[] = { u"8", u"8,98361", u"10" };
    const char16_t* const volumes[] = { u"540", u"9", u"0,15" }; // per second, minute, hour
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
            EXPECT_EQ(TextOf(window, frequencyNames[i]), QString::fromUtf16(frequencies[i]));
            EXPECT_EQ(TextOf(window, flowNames[i]), QString::fromUtf16(flows[i]));
        }
        EXPECT_EQ(TextOf(window, "Start"), u"12.12.26 14:05:00");
        EXPECT_EQ(TextOf(window, "End"), u"12.12.26 14:06:00");
        EXPECT_EQ(
            Control<QChartView>(window, "Plot")->chart()->locale().language(), QLocale::Czech);

        // The unit turns the same integral into litres and names the flow everywhere.
        auto* unit = Control<QComboBox>(window, "FlowUnit");
        EXPECT_EQ(unit->currentText(), u"l/min");
        const char16_t* const units[] = { u"l/s", u"l/min", u"l/h" };
        for (int i : { 0, 2, 1 }) {
            unit->setCurrentIndex(i);
            window.Redraw();
            EXPECT_EQ(TextOf(window, "Volume"), QString::fromUtf16(volumes[i]));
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

// Each change to a value axis lays the whole chart out anew and repaints it: a redraw whose
// readings stay within the scale leaves the value axes alone, one beyond it still refits them.
TEST_F(RecordWindowTest, AReadingWithinTheScaleLeavesTheValueAxesAlone)
{
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    QValueAxis* hertz = ValueAxisOf(window, Qt::AlignLeft);
    QValueAxis* litres = ValueAxisOf(window, Qt::AlignRight);
    int changes = 0;
    for (QValueAxis* axis : { hertz, litres }) {
        QObject::connect(axis, &QValueAxis::rangeChanged, [&] { ++changes; });
        QObject::connect(axis, &QValueAxis::labelFormatChanged, [&] { ++changes; });
        QObject::connect(axis, &QValueAxis::tickIntervalChanged, [&] { ++changes; });
        QObject::connect(axis, &QValueAxis::tickAnchorChanged, [&] { ++changes; });
        QObject::connect(axis, &QValueAxis::tickTypeChanged, [&] { ++changes; });
    }
    const double top = hertz->max();

    record.AddReading(Stamped(milliseconds(61'000), 45, 5));
    window.Redraw();
    EXPECT_EQ(SeriesOf(window, 0)->count(), 62);
    EXPECT_EQ(changes, 0);

    record.AddReading(Stamped(milliseconds(62'000), 2 * top, 5));
    window.Redraw();
    EXPECT_GT(changes, 0);
    EXPECT_GE(hertz->max(), 2 * top);
    EXPECT_GE(litres->max(), 2 * top / 5);
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A redraw that moves the time axis and refits the value axes changes the chart's layout: it is
// laid out at once and painted once, not painted, laid out later and painted again.
TEST_F(RecordWindowTest, ARedrawIsPaintedOnce)
{
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    const auto turns = [] {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    };
    turns();
    PaintCounter counter;
    Control<QChartView>(window, "Plot")->viewport()->installEventFilter(&counter);
    const QStringList labels = TimeAxisOf(window)->categoriesLabels();
    const double top = ValueAxisOf(window, Qt::AlignLeft)->max();

    record.AddReading(Stamped(milliseconds(95'000), 2 * top, 5));
    window.Redraw();
    turns();
    EXPECT_NE(TimeAxisOf(window)->categoriesLabels(), labels);
    EXPECT_GE(ValueAxisOf(window, Qt::AlignLeft)->max(), 2 * top);
    EXPECT_EQ(counter.paints, 1);
}

TEST(RecordWindowPacing, RedrawsAtOnceAfterAQuietSpellAtMostOnceAnIntervalAndOnlyWhileVisible)
{
    // The redraws are paced by the clock the window is given, which moves only when told.
    MonotonicTime now = std::chrono::hours(1);
    MeasurementRecord record;
    RecordWindow window(record, QLocale::c(), [&now] { return now; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto* timer = window.findChild<QTimer*>(QStringLiteral("RedrawTimer"));
    ASSERT_NE(timer, nullptr);
    record.BeginSession();
    QLineSeries* frequency = SeriesOf(window, 0);
    // A redraw is counted by the readings it brings to the plot: one whose axes leave the plot
    // other columns draws the same readings again at once, for them.
    int redraws = 0;
    qsizetype drawn = 0;
    QObject::connect(frequency, &QXYSeries::pointsReplaced, [&] {
        if (std::exchange(drawn, frequency->count()) != frequency->count())
            ++redraws;
    });
    // A few turns of the event loop, which need no time of their own however busy the
    // machine, where a redraw held back for an interval would need a second.
    const auto turns = [] {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    };
    const MonotonicTime start = now + RecordWindow::kRedrawInterval;

    // Fifty readings 100 ms apart: the first, after a quiet interval, is drawn at once; the
    // others together, one redraw an interval, with the readings that came until then.
    for (int i = 0; i < 50; ++i) {
        now = start + milliseconds(100 * i);
        record.AddReading(Stamped(milliseconds(100 * i), MeterFrequency(i), 7.5));
        turns();
    }
    EXPECT_EQ(redraws, 5);
    EXPECT_EQ(frequency->count(), 41);
    // The last of them are drawn once the interval has passed, with no further reading.
    now = start + milliseconds(4000) + RecordWindow::kRedrawInterval;
    EXPECT_TRUE(WaitFor([&] { return frequency->count() == 50; }));
    EXPECT_EQ(redraws, 6);
    // And no timer is left to wake the window with nothing to do.
    turns();
    EXPECT_EQ(redraws, 6);
    EXPECT_FALSE(timer->isActive());

    // After a quiet interval a reading is drawn at once, and only once.
    now += 2 * RecordWindow::kRedrawInterval;
    record.AddReading(Stamped(milliseconds(4900), 57, 7.5));
    turns();
    EXPECT_EQ(redraws, 7);
    EXPECT_EQ(frequency->count(), 51);
    EXPECT_FALSE(timer->isActive());

    // A hidden window is not woken by a reading, draws nothing, and is drawn when shown again.
    window.hide();
    record.AddReading(Stamped(milliseconds(5000), 57, 7.5));
    EXPECT_FALSE(timer->isActive());
    now += 2 * RecordWindow::kRedrawInterval;
    turns();
    window.Redraw();
    EXPECT_EQ(redraws, 7);
    EXPECT_EQ(frequency->count(), 51);
    window.show();
    EXPECT_EQ(frequency->count(), 52);

    // So is a minimized one, drawn when restored.
    window.setWindowState(Qt::WindowMinimized);
    record.AddReading(Stamped(milliseconds(5100), 57, 7.5));
    EXPECT_FALSE(timer->isActive());
    now += 2 * RecordWindow::kRedrawInterval;
    turns();
    EXPECT_EQ(frequency->count(), 52);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(WaitFor([&] { return frequency->count() == 53; }));
}

// Turns the wheel over the middle of the plot, by `angle` eighths of a degree at a time.
void TurnWheel(const QWidget& window, int angle)
{
    QWidget* viewport = Control<QChartView>(window, "Plot")->viewport();
    const QPointF middle = ChartOf(window)->plotArea().center();
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, angle),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

double ShownWidth(const QWidget& window)
{
    return TimeAxisOf(window)->max() - TimeAxisOf(window)->min();
}

TEST_F(RecordWindowTest, AWheelStormZoomsOutNoFurtherThanTheSessionAndAHalfWithAFewLabels)
{
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    const int most = MostTimeLabels(ChartOf(window)->plotArea().width()) + 1;
    const double widest = WidestTimeSpan(60'000);
    EXPECT_EQ(widest, 90'000);

    // A mouse's notches, then a touchpad's small steps, far more than would reach years.
    for (const int angle : { -120, -15 }) {
        SCOPED_TRACE(angle);
        for (int turn = 0; turn < 300; ++turn) {
            TurnWheel(window, angle);
            ASSERT_LE(TimeAxisOf(window)->categoriesLabels().size(), most) << turn;
            ASSERT_LE(ShownWidth(window), widest) << turn;
        }
        EXPECT_DOUBLE_EQ(ShownWidth(window), widest);
        EXPECT_GE(TimeAxisOf(window)->categoriesLabels().size(), 2);
    }

    // A notch zooms in to 0.8 of the span, a touchpad's eighth of a notch by an eighth of that.
    TurnWheel(window, 120);
    EXPECT_DOUBLE_EQ(ShownWidth(window), 0.8 * widest);
    for (int step = 0; step < 4; ++step)
        TurnWheel(window, 15);
    EXPECT_NEAR(ShownWidth(window), 0.8 * std::sqrt(0.8) * widest, 1e-6 * widest);
    TurnWheel(window, -15);
    EXPECT_NEAR(ShownWidth(window), 0.8 * std::pow(0.8, 3.0 / 8) * widest, 1e-6 * widest);

    // However long the axis is made, its labels stay a screenful.
    for (const double years : { 1.0, 30.0, 1e4 }) {
        SCOPED_TRACE(years);
        const double from = TimeAxisOf(window)->min();
        TimeAxisOf(window)->setRange(from, from + years * 365.25 * 24 * 3'600'000);
        EXPECT_LE(TimeAxisOf(window)->categoriesLabels().size(), most);
        EXPECT_GE(TimeAxisOf(window)->categoriesLabels().size(), 1);
    }
    // A span chosen wider than the limit is not narrowed by zooming out.
    Control<QPushButton>(window, "Follow")->click();
    auto* span = Control<QComboBox>(window, "Span");
    span->setCurrentIndex(2);
    Q_EMIT span->activated(2);
    EXPECT_EQ(ShownWidth(window), 3'600'000);
    TurnWheel(window, -120);
    EXPECT_EQ(ShownWidth(window), 3'600'000);
}

TEST_F(RecordWindowTest, TheFlowUnitCannotChangeWhileARecordingRuns)
{
    auto* unit = Control<QComboBox>(window, "FlowUnit");
    const auto description = [&] {
        return QAccessible::queryAccessibleInterface(unit)->text(QAccessible::Description);
    };
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_EQ(unit->toolTip(), QString());

    ASSERT_TRUE(QDir(workDir.path()).mkdir(u"sub"_qs));
    const QString path = workDir.filePath(u"sub/záznam.csv"_qs);
    ASSERT_TRUE(window.RecordTo(path));
    EXPECT_FALSE(unit->isEnabled());
    EXPECT_TRUE(unit->toolTip().contains(u"nahrávání")) << unit->toolTip().toStdString();
    EXPECT_EQ(description(), unit->toolTip());

    // Stopped by the user.
    QTest::mouseClick(Control<QPushButton>(window, "StopRecording"), Qt::LeftButton);
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_EQ(unit->toolTip(), QString());
    unit->setCurrentIndex(0);
    EXPECT_EQ(record.Unit(), FlowUnit::PerSecond);

    // Stopped because a line could not be written.
    ASSERT_TRUE(window.RecordTo(path));
    EXPECT_FALSE(unit->isEnabled());
    ASSERT_TRUE(QDir(workDir.filePath(u"sub"_qs)).removeRecursively());
    record.BeginSession();
    record.AddReading(Stamped(milliseconds(0), 45, 7.5));
    ASSERT_FALSE(record.IsRecording());
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_EQ(unit->toolTip(), QString());
}

// The texts the chart shows, with where it shows them.
std::vector<std::pair<QString, QRectF>> ShownTexts(const QWidget& window)
{
    // The chart lays itself out when the event loop comes to it.
    QCoreApplication::processEvents();
    std::vector<std::pair<QString, QRectF>> texts;
    for (QGraphicsItem* item : ChartOf(window)->scene()->items()) {
        if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            texts.emplace_back(text->toPlainText(), text->sceneBoundingRect());
    }
    return texts;
}

TEST_F(RecordWindowTest, AnEmptyRecordShowsNoTimeAxisTitleOutOfPlace)
{
    window.Redraw();
    for (const auto& [text, where] : ShownTexts(window)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_NE(text, u"Čas");
    }
    record.BeginSession();
    AddAMinuteByTurns(record);
    window.Redraw();
    // With readings it is under the plot.
    int titles = 0;
    for (const auto& [text, where] : ShownTexts(window)) {
        if (text == u"Čas") {
            ++titles;
            EXPECT_GT(where.top(), ChartOf(window)->plotArea().bottom());
        }
    }
    EXPECT_EQ(titles, 1);
}

TEST_F(RecordWindowTest, HugeValuesAreLabelledInANotationThatFits)
{
    record.BeginSession();
    for (int i = 0; i < 60; ++i)
        record.AddReading(Stamped(milliseconds(1000 * i), 1.5e16 + 2e14 * (i % 7), 1e-3));
    window.Redraw();
    int numbers = 0;
    for (const auto& [text, where] : ShownTexts(window)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(u'…'));
        if (text.contains(u"e+16", Qt::CaseInsensitive)
            || text.contains(u"e+19", Qt::CaseInsensitive))
            ++numbers;
    }
    EXPECT_GE(numbers, 6);
}

TEST_F(RecordWindowTest, TheDurationIsRoundedToTheNearestSecond)
{
    const struct {
        int from;
        int to;
        const char16_t* shown;
    } cases[] = {
        { 8000, 15'999, u"0:00:08" },
        { 8000, 15'499, u"0:00:07" },
        { 8000, 15'500, u"0:00:08" },
        { 0, 3'599'600, u"1:00:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        record.BeginSession();
        record.AddReading(Stamped(milliseconds(c.from), 57, 7.5));
        record.AddReading(Stamped(milliseconds(c.to), 57, 7.5));
        window.Redraw();
        EXPECT_EQ(TextOf(window, "Duration"), QString::fromUtf16(c.shown));
    }
}

// The points of all the line segments the chart draws in `color`, stretch by stretch.
std::vector<QList<QPointF>> StretchesIn(const QWidget& window, const QColor& color)
{
    std::vector<QList<QPointF>> stretches;
    for (QAbstractSeries* series : ChartOf(window)->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (line && line->isVisible() && line->pen().color() == color && line->count() > 0)
            stretches.push_back(line->points());
    }
    return stretches;
}

TEST_F(RecordWindowTest, TheLineBreaksWhereTheVolumeLeavesTheReadingsOut)
{
    const QColor frequencyColor = SeriesOf(window, 0)->pen().color();
    const QColor flowColor = SeriesOf(window, 1)->pen().color();
    const struct {
        const char* what;
        std::vector<std::pair<int, double>> readings; // second, constant
        std::vector<std::pair<int, int>> frequencyStretches; // first and last second
        std::vector<std::pair<int, int>> flowStretches;
    } cases[] = {
        { "ten seconds without a reading", {}, { { 0, 10 }, { 20, 30 } },
            { { 0, 10 }, { 20, 30 } } },
        { "five seconds without a reading", {}, { { 0, 30 } }, { { 0, 30 } } },
        { "readings without a flow", {}, { { 0, 30 } }, { { 0, 10 }, { 14, 30 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.BeginSession();
        for (int second = 0; second <= 30; ++second) {
            const std::string what = c.what;
            if (what.starts_with("ten") && second > 10 && second < 20)
                continue;
            if (what.starts_with("five") && second > 10 && second < 15)
                continue;
            const bool noFlow = what.starts_with("readings") && second > 10 && second < 14;
            record.AddReading(
                Stamped(milliseconds(1000 * second), 50 + second % 3, noFlow ? 0 : 5));
        }
        window.Redraw();
        const auto seconds = [&](const std::vector<QList<QPointF>>& stretches) {
            std::vector<std::pair<int, int>> ends;
            for (const QList<QPointF>& stretch : stretches) {
                ends.emplace_back(
                    int(std::lround((stretch.first().x() - Milliseconds(kStart)) / 1000)),
                    int(std::lround((stretch.last().x() - Milliseconds(kStart)) / 1000)));
            }
            std::sort(ends.begin(), ends.end());
            return ends;
        };
        EXPECT_EQ(seconds(StretchesIn(window, frequencyColor)), c.frequencyStretches);
        EXPECT_EQ(seconds(StretchesIn(window, flowColor)), c.flowStretches);
    }

    // And no line is drawn across the gap.
    record.BeginSession();
    for (int second = 0; second <= 30; ++second) {
        if (second <= 10 || second >= 20)
            record.AddReading(Stamped(milliseconds(1000 * second), 50, 5));
    }
    window.Redraw();
    const QImage picture = Control<QChartView>(window, "Plot")->grab().toImage();
    QChart* chart = ChartOf(window);
    const int left = int(chart->mapToPosition(QPointF(Milliseconds(kStart.addSecs(12)), 50)).x());
    const int right = int(chart->mapToPosition(QPointF(Milliseconds(kStart.addSecs(18)), 50)).x());
    const int y = int(chart->mapToPosition(QPointF(Milliseconds(kStart.addSecs(12)), 50)).y());
    ASSERT_LT(left, right);
    int coloured = 0;
    for (int x = left; x <= right; ++x) {
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor pixel = picture.pixelColor(x, y + dy);
            if (std::abs(pixel.red() - frequencyColor.red()) < 40
                && std::abs(pixel.blue() - frequencyColor.blue()) < 40
                && std::abs(pixel.green() - frequencyColor.green()) < 40)
                ++coloured;
        }
    }
    EXPECT_EQ(coloured, 0);
    const int inLine = int(chart->mapToPosition(QPointF(Milliseconds(kStart.addSecs(5)), 50)).x());
    EXPECT_EQ(picture.pixelColor(inLine, y).blue() > 150, true);
}

TEST_F(RecordWindowTest, ZoomedInBetweenTwoReadingsTheLineAndItsLevelStay)
{
    const struct {
        const char* what;
        int second; // of the second reading
        bool line;
    } cases[] = {
        { "a second apart: the line between them", 1, true },
        { "ten seconds apart: no line, but their level", 10, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.BeginSession();
        record.AddReading(Stamped(milliseconds(0), 50, 5));
        record.AddReading(Stamped(milliseconds(1000 * c.second), 60, 5));
        window.Redraw();
        // The user zooms into the middle between them.
        const double middle = Milliseconds(kStart) + 500.0 * c.second;
        TimeAxisOf(window)->setRange(middle - 100, middle + 100);
        QValueAxis* hertz = ValueAxisOf(window, Qt::AlignLeft);
        EXPECT_GT(hertz->min(), 30);
        EXPECT_LT(hertz->max(), 80);
        const QList<QPointF> points = SeriesOf(window, 0)->points();
        if (c.line) {
            ASSERT_EQ(points.size(), 2);
            EXPECT_EQ(points[0], QPointF(middle - 100, 54));
            EXPECT_EQ(points[1], QPointF(middle + 100, 56));
            EXPECT_LE(hertz->min(), 54);
            EXPECT_GE(hertz->max(), 56);
        } else {
            EXPECT_TRUE(points.isEmpty());
            EXPECT_LE(hertz->min(), 50);
            EXPECT_GE(hertz->max(), 60);
        }
        Control<QPushButton>(window, "Follow")->click();
    }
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
