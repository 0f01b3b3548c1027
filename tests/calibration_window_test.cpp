// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_protocol.h"
#include "calibration_protocol_csv.h"
#include "calibration_window.h"
#include "conversions.h"
#include "form1.h"
#include "measurement_record.h"
#include "meter_on_port.h"
#include "picture.h"
#include "qt_rs232.h"
#include "record_window.h"
#include "stamped.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QAccessible>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;
using testing::WaitFor;

const QLocale kCzech(QLocale::Czech, QLocale::Czechia);

using testing::Control;

QString TextOf(const QWidget& window, const char* name)
{
    QWidget* control = Control(window, name);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return qobject_cast<QPushButton*>(control)->text();
}

void Click(const QWidget& window, const char* name)
{
    QTest::mouseClick(Control(window, name), Qt::LeftButton);
}

void TypeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    // QTest::keyClicks cannot type letters beyond Latin-1; each goes as its own key event.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
}

using testing::At;

const QDateTime kWallStart(QDate(2026, 12, 12), QTime(14, 5, 0));

StampedReading Stamped(MonotonicTime at, double frequency, double constant = 7.5)
{
    return testing::Stamped(
        { frequency, RoundToPlaces(frequency / constant, 5), constant }, at, kWallStart);
}

// The calibration window on a record fed by the test, with a clock the test sets.
class CalibrationWindowTest : public ::testing::Test
{
public:
    CalibrationWindowTest()
    {
        record.BeginSession();
        window.SetConstantTyper([this](const QString& text) { typed << text; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A reading that comes now.
    void Reading(double seconds, double frequency)
    {
        now = At(seconds);
        record.AddReading(Stamped(now, frequency));
    }

    MonotonicTime now {};
    MeasurementRecord record;
    CalibrationWindow window { record, kCzech, [this] { return now; } };
    QStringList typed;
};

TEST_F(CalibrationWindowTest, CountsLiveAndGivesTheConstantOnceStoppedWithAVolumeAbove0)
{
    EXPECT_EQ(window.windowTitle(), u"Kalibrace konstanty");
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(TextOf(window, "Start"), u"Začít");
    EXPECT_EQ(TextOf(window, "Stop"), u"Skončit");
    EXPECT_EQ(TextOf(window, "Apply"), u"Použít konstantu");
    auto* stop = Control<QPushButton>(window, "Stop");
    auto* apply = Control<QPushButton>(window, "Apply");
    auto* volume = Control<QLineEdit>(window, "Volume");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(TextOf(window, "Pulses"), u"–");

    // The reading before the start, which came before the window, counts too: from 50 Hz at
    // 0 s the frequency is interpolated at the start.
    Reading(0, 50);
    now = At(0.5);
    Click(window, "Start");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(TextOf(window, "Pulses"), u"0");
    Reading(1, 50);
    Reading(2, 50);
    Reading(3, 50);
    EXPECT_EQ(TextOf(window, "Pulses"), u"125");
    EXPECT_EQ(TextOf(window, "Time"), u"2,5 s");
    // Results wait for the stop.
    TypeInto(volume, u"2"_qs);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(TextOf(window, "Constant"), u"–");
    for (int second = 4; second <= 6; ++second)
        Reading(second, 50);
    now = At(6.5);
    Click(window, "Stop");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(TextOf(window, "Pulses"), u"300");
    EXPECT_EQ(TextOf(window, "Time"), u"6,0 s");
    // A reading after the stop counts no more.
    Reading(7, 50);
    EXPECT_EQ(TextOf(window, "Pulses"), u"300");

    const struct {
        const char16_t* volume;
        const char16_t* perLitre;
        const char16_t* constant;
    } volumes[] = {
        { u"0", u"–", u"–" },
        { u"-2", u"–", u"–" },
        { u"dva", u"–", u"–" },
        { u"", u"–", u"–" },
        { u"0,0", u"–", u"–" },
        { u"2", u"150", u"2.5" },
        { u"2.0", u"150", u"2.5" },
        { u"1,6", u"187,5", u"3.125" },
    };
    for (const auto& v : volumes) {
        SCOPED_TRACE(QString::fromUtf16(v.volume).toStdString());
        TypeInto(volume, QString::fromUtf16(v.volume));
        ASSERT_EQ(volume->text(), QString::fromUtf16(v.volume));
        EXPECT_EQ(TextOf(window, "PulsesPerLitre"), QString::fromUtf16(v.perLitre));
        EXPECT_EQ(TextOf(window, "Constant"), QString::fromUtf16(v.constant));
        EXPECT_EQ(apply->isEnabled(), *v.constant != u'–');
    }
    // Half a second's spacing at the start, a second at the end, against 6 s.
    EXPECT_EQ(TextOf(window, "Uncertainty"), u"± 16,7 %, delší běh zpřesní");
    EXPECT_EQ(TextOf(window, "ConstantTitle"), u"Konstanta pro l/min:");

    // The unit chosen in the record window decides the constant.
    TypeInto(volume, u"2"_qs);
    const struct {
        FlowUnit unit;
        const char16_t* title;
        const char16_t* constant;
    } units[] = { { FlowUnit::PerSecond, u"Konstanta pro l/s:", u"150" },
        { FlowUnit::PerHour, u"Konstanta pro l/h:", u"0.04167" } };
    for (const auto& u : units) {
        record.SetFlowUnit(u.unit);
        EXPECT_EQ(TextOf(window, "ConstantTitle"), QString::fromUtf16(u.title));
        EXPECT_EQ(TextOf(window, "Constant"), QString::fromUtf16(u.constant));
    }
    Click(window, "Apply");
    EXPECT_EQ(typed, QStringList { u"0.04167"_qs });
    EXPECT_TRUE(TextOf(window, "CalibrationStatus").contains(u"0.04167 je zapsána"));

    // A new start forgets the result.
    Click(window, "Start");
    EXPECT_EQ(TextOf(window, "Pulses"), u"0");
    EXPECT_EQ(TextOf(window, "Constant"), u"–");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(typed.size(), 1);
}

TEST_F(CalibrationWindowTest, AStopWithoutAReadingGivesNoResult)
{
    Reading(0, 50);
    now = At(0.2);
    Click(window, "Start");
    now = At(0.8);
    Click(window, "Stop");
    TypeInto(Control<QLineEdit>(window, "Volume"), u"2"_qs);
    EXPECT_EQ(TextOf(window, "Pulses"), u"0");
    EXPECT_EQ(TextOf(window, "Constant"), u"–");
    EXPECT_FALSE(Control<QPushButton>(window, "Apply")->isEnabled());
    EXPECT_EQ(TextOf(window, "CalibrationStatus"), u"Během počítání nepřišel žádný odečet.");
}

// A run counts the readings as they come, not from what the record keeps of them: none (as the
// service keeps), or far fewer than the run is long.
TEST_F(CalibrationWindowTest, ARunCountsEveryReadingWhateverTheRecordKeeps)
{
    // More than the 8192 readings that a history of the least size keeps every one of.
    constexpr int kReadings = 9000;
    for (const std::size_t ceiling : { std::size_t { 0 }, std::size_t { 1 } }) {
        SCOPED_TRACE(ceiling);
        record.KeepHistory(ceiling);
        const double start = now.count() / 1e9 + 1;
        Reading(start, 50);
        Click(window, "Start");
        for (int i = 1; i <= kReadings; ++i)
            Reading(start + i * 0.01, 50);
        Click(window, "Stop");
        EXPECT_EQ(window.Run().Readings(), std::size_t(kReadings));
        EXPECT_NEAR(window.Run().Pulses(), 50 * 0.01 * kReadings, 1e-6);
        EXPECT_LT(record.Readings().Size(), std::size_t(kReadings));
    }
}

// A run that the measurement's stop, the loss of its device or a gap in the readings broke says
// so and offers no constant; a sound run offers its constant.
TEST(CalibrationWindowRuns, ABrokenRunSaysWhatBrokeItAndOffersNoConstant)
{
    const struct {
        const char* what;
        // What happens at 20.5 s of a minute of readings at 50 Hz, once a second.
        std::function<void(MeasurementRecord&)> meanwhile;
        int resumeAt; // the second of the first reading after it
        const char16_t* status;
    } cases[] = {
        { "a sound run", [](MeasurementRecord&) {}, 21, u"Konstantu lze použít." },
        { "the measurement stopped for 7 s",
            [](MeasurementRecord& record) {
                record.EndSession();
                record.BeginSession();
            },
            27, u"Běh byl přerušen: měření bylo zastaveno, odečty chyběly 7,0 s. " },
        { "a start afresh", [](MeasurementRecord& record) { record.BeginSession(); }, 21,
            u"Běh byl přerušen: měření bylo zastaveno. " },
        { "the device lost", [](MeasurementRecord& record) { record.DeviceLost(); }, 21,
            u"Běh byl přerušen: zařízení bylo odpojeno. " },
        { "readings missing for 6 s", [](MeasurementRecord&) {}, 26,
            u"Běh byl přerušen: odečty chyběly 6,0 s. " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonotonicTime now {};
        MeasurementRecord record;
        CalibrationWindow window(record, kCzech, [&now] { return now; });
        QStringList typed;
        window.SetConstantTyper([&typed](const QString& text) { typed << text; });
        window.show();
        record.BeginSession();
        const auto reading = [&](double seconds) {
            now = At(seconds);
            record.AddReading(Stamped(now, 50));
        };
        reading(0);
        Click(window, "Start");
        for (int second = 1; second <= 20; ++second)
            reading(second);
        now = At(20.5);
        c.meanwhile(record);
        for (int second = c.resumeAt; second <= 60; ++second)
            reading(second);
        Click(window, "Stop");
        TypeInto(Control<QLineEdit>(window, "Volume"), u"4"_qs);

        const QString status = TextOf(window, "CalibrationStatus");
        EXPECT_TRUE(status.startsWith(QString::fromUtf16(c.status))) << status.toStdString();
        const bool sound = QString::fromUtf16(c.status) == u"Konstantu lze použít.";
        auto* apply = Control<QPushButton>(window, "Apply");
        EXPECT_EQ(apply->isEnabled(), sound);
        EXPECT_EQ(TextOf(window, "Constant") == u"–", !sound);
        // Nor can a broken run join a series.
        EXPECT_EQ(Control<QPushButton>(window, "AddToSeries")->isEnabled(), sound);
        Click(window, "AddToSeries");
        EXPECT_EQ(window.Series().size(), sound ? 1U : 0U);
        Click(window, "Apply");
        EXPECT_EQ(typed.size(), sound ? 1 : 0);
    }
}

// A volume beyond what a run may measure is a typing error: the window says the range.
TEST_F(CalibrationWindowTest, RefusesAVolumeOutsideTheRangeAndSaysIt)
{
    Reading(0, 50);
    Click(window, "Start");
    for (int second = 1; second <= 60; ++second)
        Reading(second, 50);
    Click(window, "Stop");
    auto* volume = Control<QLineEdit>(window, "Volume");
    const QString range
        = u"Objem musí být číslo od 0,001 do "_qs + kCzech.toString(1000000) + u" l.";
    const struct {
        std::u16string volume;
        bool taken;
    } volumes[] = {
        { u"1" + std::u16string(300, u'0'), false },
        { u"0," + std::u16string(299, u'0') + u"1", false },
        { u"1e300", false },
        { u"1e-300", false },
        { u"0", false },
        { u"-4", false },
        { u"nan", false },
        { u"inf", false },
        { u"0,0009", false },
        { u"0,001", true },
        { u"1000000", true },
        { u"1000001", false },
    };
    for (const auto& v : volumes) {
        SCOPED_TRACE(QString::fromStdU16String(v.volume).left(40).toStdString());
        TypeInto(volume, QString::fromStdU16String(v.volume));
        EXPECT_EQ(Control<QPushButton>(window, "Apply")->isEnabled(), v.taken);
        if (!v.taken) {
            EXPECT_EQ(TextOf(window, "CalibrationStatus"), range);
            EXPECT_EQ(TextOf(window, "Constant"), u"–");
        }
    }
}

TEST_F(CalibrationWindowTest, EveryControlHasANameForAScreenReader)
{
    for (const char* name : { "Start", "Stop", "Apply", "Volume", "Pulses", "Time",
             "PulsesPerLitre", "Constant", "Uncertainty", "CalibrationStatus" }) {
        SCOPED_TRACE(name);
        QWidget* control = Control(window, name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        // A value is read as its number, and said what it is.
        if (qobject_cast<QLabel*>(control) && std::string_view(name) != "CalibrationStatus") {
            EXPECT_EQ(accessible->text(QAccessible::Name), TextOf(window, name));
            EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
        }
    }
    // The fields' titles are their buddies.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    const auto buddyOf = [&](const char* name) {
        for (const QLabel* label : labels) {
            if (label->buddy() == Control(window, name))
                return label->text();
        }
        return QString();
    };
    EXPECT_EQ(buddyOf("Volume"), u"Proteklý objem (l):");
    EXPECT_EQ(buddyOf("Pulses"), u"Napočítané impulsy:");
    EXPECT_EQ(buddyOf("Constant"), u"Konstanta pro l/min:");
}

QChart* ChartOf(const QWidget& window)
{
    return Control<QChartView>(window, "Plot")->chart();
}

CalibrationWindow* CalibrationWindowOf()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* calibration = qobject_cast<CalibrationWindow*>(window))
            return calibration;
    }
    return nullptr;
}

TEST(CalibrationFromTheRecordWindow, OpensBesideItAndShadesTheCountedStretch)
{
    MeasurementRecord record;
    RecordWindow window(record, kCzech);
    QStringList typed;
    window.LinkMainWindow(nullptr, [&typed](const QString& text) { typed << text; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Readings on the clock the calibration window reads.
    const MonotonicTime base = SteadyNow();
    record.BeginSession();
    for (int second = -3; second <= 0; ++second)
        record.AddReading(Stamped(base + At(second), 50));
    auto* shade = qobject_cast<QAreaSeries*>(ChartOf(window)->series().at(2));
    ASSERT_NE(shade, nullptr);
    window.Redraw();
    EXPECT_FALSE(shade->isVisible());

    EXPECT_EQ(TextOf(window, "Calibrate"), u"Kalibrace…");
    Click(window, "Calibrate");
    CalibrationWindow* calibration = CalibrationWindowOf();
    ASSERT_NE(calibration, nullptr);
    EXPECT_TRUE(calibration->isVisible());
    EXPECT_FALSE(calibration->isModal());
    EXPECT_EQ(calibration->windowTitle(), u"Kalibrace konstanty");
    EXPECT_TRUE(
        calibration->screen()->availableGeometry().intersects(calibration->frameGeometry()));

    const MonotonicTime beforeStart = SteadyNow();
    Click(*calibration, "Start");
    const MonotonicTime afterStart = SteadyNow();
    record.AddReading(Stamped(base + At(1), 50));
    Click(*calibration, "Stop");
    window.Redraw();
    ASSERT_TRUE(shade->isVisible());
    // From the start to the stop, which came no sooner than the last reading. The readings'
    // clock times run along with their steady ones, from kWallStart, to the millisecond.
    const auto wall = [&](MonotonicTime time) {
        return double(kWallStart.toMSecsSinceEpoch())
            + std::chrono::duration<double, std::milli>(time).count();
    };
    const QList<QPointF> top = shade->upperSeries()->points();
    ASSERT_EQ(top.size(), 2);
    EXPECT_GE(top[0].x(), wall(beforeStart) - 1);
    EXPECT_LE(top[0].x(), wall(afterStart) + 1);
    EXPECT_NEAR(top[1].x(), wall(base + At(1)), 1);
    // Over the whole height, and in the plot only: the legend names the curves.
    EXPECT_EQ(top[0].y(), ChartOf(window)->axes(Qt::Vertical).first()->property("max"));
    for (const QLegendMarker* marker : ChartOf(window)->legend()->markers(shade))
        EXPECT_FALSE(marker->isVisible());

    // The result reaches the main window's box through the record window.
    TypeInto(Control<QLineEdit>(*calibration, "Volume"), u"1"_qs);
    Click(*calibration, "Apply");
    EXPECT_EQ(typed.size(), 1);

    // Closed, it shades nothing; the record window takes it along when it closes.
    calibration->close();
    window.Redraw();
    EXPECT_FALSE(shade->isVisible());
    Click(window, "Calibrate");
    EXPECT_TRUE(calibration->isVisible());
    window.close();
    EXPECT_FALSE(calibration->isVisible());
}

QString Cell(const QWidget& window, const char* table, int row, int column)
{
    const QTableWidgetItem* item = Control<QTableWidget>(window, table)->item(row, column);
    return item ? item->text() : QString();
}

// The text of a PDF as pdftotext reads it, its lines' blanks squeezed to one.
QString PdfText(const QString& path, int onlyPage = 0)
{
    QProcess reader;
    QStringList arguments { u"-layout"_qs, path, u"-"_qs };
    if (onlyPage > 0)
        arguments = QStringList {
            u"-f"_qs, QString::number(onlyPage), u"-l"_qs, QString::number(onlyPage)
        } + arguments;
    reader.start(u"pdftotext"_qs, arguments);
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return QString();
    return QString::fromUtf8(reader.readAllStandardOutput()).simplified();
}

// A run from `from` s for `seconds` s at `frequency`, read once a second, with the volume typed.
void RunOnTheClock(
    CalibrationWindowTest& test, double from, int seconds, double frequency, const QString& volume)
{
    test.Reading(from, frequency);
    Click(test.window, "Start");
    for (int second = 1; second <= seconds; ++second)
        test.Reading(from + second, frequency);
    Click(test.window, "Stop");
    TypeInto(Control<QLineEdit>(test.window, "Volume"), volume);
}

TEST_F(CalibrationWindowTest, ASeriesOfRunsGivesItsFiguresItsConstantAndItsProtocol)
{
    auto* add = Control<QPushButton>(window, "AddToSeries");
    EXPECT_EQ(add->text(), u"Přidat do série");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(window, "SaveProtocol")->isEnabled());
    EXPECT_EQ(TextOf(window, "SeriesFigures"), u"Série je prázdná.");

    // 2700 pulses into 6 l: 7.5 for l/min at 6 l/min; 5400 into 12.5 l: 7.2 at 12.5 l/min.
    RunOnTheClock(*this, 0, 60, 45, u"6"_qs);
    ASSERT_TRUE(add->isEnabled());
    Click(window, "AddToSeries");
    // A run joins once.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(TextOf(window, "CalibrationStatus"), u"Běh je přidán do série.");
    RunOnTheClock(*this, 100, 60, 90, u"12,5"_qs);
    Click(window, "AddToSeries");
    ASSERT_EQ(window.Series().size(), 2U);

    auto* runs = Control<QTableWidget>(window, "SeriesRuns");
    ASSERT_EQ(runs->rowCount(), 2);
    const QStringList titles { u"Začátek"_qs, u"Konec"_qs, u"Frekvence (Hz)"_qs,
        u"Průtok (l/min)"_qs, u"Impulsy"_qs, u"Objem (l)"_qs, u"Konstanta pro l/min"_qs,
        u"Odchylka od průměru"_qs, u"Bod"_qs, u"Poznámka"_qs };
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(runs->horizontalHeaderItem(column)->text().replace(u'\n', u' '), titles[column]);
    // Numbers in the locale's convention, grouped; constants as typed into the constant's box.
    const QStringList first { u"45"_qs, u"6"_qs, kCzech.toString(2700), u"6"_qs, u"7.5"_qs,
        u"2,04 %"_qs, u"1"_qs, QString() };
    const QStringList second { u"90"_qs, u"12,5"_qs, kCzech.toString(5400), u"12,5"_qs, u"7.2"_qs,
        u"-2,04 %"_qs, u"2"_qs, QString() };
    for (int column = 2; column < titles.size(); ++column) {
        EXPECT_EQ(Cell(window, "SeriesRuns", 0, column), first[column - 2]);
        EXPECT_EQ(Cell(window, "SeriesRuns", 1, column), second[column - 2]);
    }
    // The times are the runs' own, 60 s apart from start to end.
    const QTime firstStart = QTime::fromString(Cell(window, "SeriesRuns", 0, 0), u"HH:mm:ss");
    EXPECT_EQ(
        firstStart.secsTo(QTime::fromString(Cell(window, "SeriesRuns", 0, 1), u"HH:mm:ss")), 60);
    EXPECT_EQ(Control<QTableWidget>(window, "SeriesPoints")->rowCount(), 2);
    EXPECT_EQ(Cell(window, "SeriesPoints", 1, 3), u"7.2");
    EXPECT_EQ(Cell(window, "SeriesPoints", 1, 5), u"neznámá");
    EXPECT_EQ(TextOf(window, "SeriesFigures"),
        u"Konstanta série: 7.35\nLinearita: 2,041 %\n"
        u"Rozšířená nejistota (k = 2): neznámá, žádný bod nemá dva běhy");

    // With a series "Použít konstantu" types the series' constant.
    Click(window, "Apply");
    EXPECT_EQ(typed, QStringList { u"7.35"_qs });

    // A short run joins, marked, without a dialog; the point at 6 l/min then has two runs.
    RunOnTheClock(*this, 200, 30, 45, u"3"_qs);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Click(window, "AddToSeries");
    ASSERT_EQ(runs->rowCount(), 3);
    EXPECT_EQ(Cell(window, "SeriesRuns", 2, 4), kCzech.toString(1350));
    EXPECT_EQ(Cell(window, "SeriesRuns", 2, 8), u"1");
    EXPECT_EQ(Cell(window, "SeriesRuns", 2, 9), u"méně než 2000 impulsů");
    EXPECT_EQ(Cell(window, "SeriesPoints", 0, 2), u"2");
    EXPECT_EQ(Cell(window, "SeriesPoints", 0, 5), u"0,000 %");
    EXPECT_TRUE(TextOf(window, "SeriesFigures")
                    .endsWith(u"Rozšířená nejistota (k = 2): ± 0,200 % (± 0.0147)"))
        << TextOf(window, "SeriesFigures").toStdString();

    // The protocol and its CSV, with the short run in them.
    Control<QLineEdit>(window, "Meter")->setText(u"Vodoměr č. 7"_qs);
    Control<QLineEdit>(window, "Operator")->setText(u"Jiří Šťastný"_qs);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(u"protokol.pdf"_qs);
    ASSERT_TRUE(window.SaveProtocol(pdf));
    EXPECT_TRUE(TextOf(window, "SeriesStatus").startsWith(u"Protokol je uložen: "));
    const QString text = PdfText(pdf);
    for (const QString& expected : { u"Kalibrační protokol"_qs, u"Měřidlo: Vodoměr č. 7"_qs,
             u"Kalibroval: Jiří Šťastný"_qs, u"Standardní nejistota referenčního objemu: 0,10 %"_qs,
             u"45,000 6,0000 2 700,0 6 7,50000 2,04 % 1"_qs,
             u"90,000 12,5000 5 400,0 12,5 7,20000 -2,04 % 2"_qs,
             u"45,000 6,0000 1 350,0 3 7,50000 2,04 % 1 méně než 2000 impulsů"_qs,
             u"1 6,0000 2 7,50000 0,00000 0,000 %"_qs, u"2 12,5000 1 7,20000 neznámá neznámá"_qs,
             u"Konstanta série (průměr konstant bodů): 7,35000"_qs,
             u"Linearita (největší odchylka bodu od konstanty série): 2,041 %"_qs,
             u"Rozšířená nejistota konstanty (k = 2): ± 0,200 % (± 0,01470)"_qs }) {
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\nin: " << text.toStdString();
    }
    EXPECT_FALSE(text.contains(u"Místo:"));
    // The fonts travel with the file.
    QProcess fonts;
    fonts.start(u"pdffonts"_qs, { pdf });
    ASSERT_TRUE(fonts.waitForFinished(60000));
    const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(fontList.contains(u"DejaVuSans")) << fontList.toStdString();
    EXPECT_FALSE(fontList.contains(QRegularExpression(u" no +(yes|no) +(yes|no) +\\d"_qs)))
        << fontList.toStdString();
    QFile csv(folder.filePath(u"protokol.csv"_qs));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "start;end;frequency_Hz;flow;flow_unit;pulses;volume_L;constant;note\r");
    EXPECT_TRUE(lines[2].endsWith(";90;12,5;l/min;5400;12,5;7,2;\r")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(";45;6;l/min;1350;3;7,5;méně než 2000 impulsů\r"));

    // A run removed leaves the series without it.
    auto* remove = Control<QPushButton>(window, "RemoveRun");
    EXPECT_FALSE(remove->isEnabled());
    runs->selectRow(1);
    ASSERT_TRUE(remove->isEnabled());
    Click(window, "RemoveRun");
    ASSERT_EQ(runs->rowCount(), 2);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(Cell(window, "SeriesRuns", 1, 4), kCzech.toString(1350));
    EXPECT_EQ(Control<QTableWidget>(window, "SeriesPoints")->rowCount(), 1);
    Click(window, "Apply");
    EXPECT_EQ(typed.last(), u"7.5");

    // The run just added, removed, can be added again with its volume corrected.
    EXPECT_FALSE(Control<QPushButton>(window, "AddToSeries")->isEnabled());
    runs->selectRow(1);
    Click(window, "RemoveRun");
    ASSERT_EQ(runs->rowCount(), 1);
    TypeInto(Control<QLineEdit>(window, "Volume"), u"2,7"_qs);
    ASSERT_TRUE(Control<QPushButton>(window, "AddToSeries")->isEnabled());
    Click(window, "AddToSeries");
    ASSERT_EQ(runs->rowCount(), 2);
    EXPECT_EQ(Cell(window, "SeriesRuns", 1, 5), u"2,7");

    // A protocol states the volume's uncertainty as typed: not before it reads as one.
    auto* uncertainty = Control<QLineEdit>(window, "VolumeUncertainty");
    TypeInto(uncertainty, u"0,1 %"_qs);
    EXPECT_FALSE(Control<QPushButton>(window, "SaveProtocol")->isEnabled());
    EXPECT_TRUE(TextOf(window, "SeriesStatus").startsWith(u"Nejistota objemu musí být číslo"));
    EXPECT_FALSE(window.SaveProtocol(folder.filePath(u"neplatny.pdf"_qs)));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"neplatny.pdf"_qs)));
    TypeInto(uncertainty, u"0,5"_qs);
    EXPECT_TRUE(Control<QPushButton>(window, "SaveProtocol")->isEnabled());
    EXPECT_EQ(TextOf(window, "SeriesStatus"), u"");

    // A protocol that cannot be written says so.
    EXPECT_FALSE(window.SaveProtocol(folder.filePath(u"no/such/protokol.pdf"_qs)));
    EXPECT_TRUE(TextOf(window, "SeriesStatus").startsWith(u"Protokol nebyl uložen"));
}

// Filled with runs, a marked one among them, the window at its least size shows every column of
// its tables without scrolling sideways.
TEST_F(CalibrationWindowTest, AtItsLeastSizeTheTablesShowEveryColumn)
{
    RunOnTheClock(*this, 0, 60, 1234.567, u"987,654321"_qs);
    Click(window, "AddToSeries");
    RunOnTheClock(*this, 100, 30, 45, u"3"_qs);
    Click(window, "AddToSeries");
    ASSERT_EQ(window.Series().size(), 2U);
    window.resize(window.minimumSizeHint());
    QApplication::processEvents();
    for (const char* name : { "SeriesRuns", "SeriesPoints" }) {
        SCOPED_TRACE(name);
        auto* table = Control<QTableWidget>(window, name);
        EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    }
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Uložit protokol…" never writes over the file the readings are recorded to, asks before it
// replaces the PDF or the CSV beside it, and says what it saved and what not.
TEST_F(CalibrationWindowTest, TheProtocolTakesNoRecordingsFileAndAsksBeforeReplacingAny)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto in = [&](const char* name) { return folder.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(record.StartRecording(in("mereni.csv"), kCzech));
    RunOnTheClock(*this, 0, 60, 45, u"6"_qs);
    Click(window, "AddToSeries");
    ASSERT_EQ(window.Series().size(), 1U);
    QString answer; // what the file dialog gives
    window.SetProtocolFileAsker([&answer](QWidget*) { return answer; });
    QList<QStringList> asked;
    bool replace = false;
    window.SetReplaceAsker([&](QWidget*, const QStringList& existing) {
        asked << existing;
        return replace;
    });

    // "mereni" typed in the dialog gives mereni.pdf, whose CSV is the recording's file; so does
    // a link to it; and the PDF itself may not go there either.
    ASSERT_TRUE(QFile::link(in("mereni.csv"), in("odkaz.csv")));
    for (const char* name : { "mereni.pdf", "odkaz.pdf", "mereni.csv" }) {
        SCOPED_TRACE(name);
        const QByteArray recorded = Bytes(in("mereni.csv"));
        answer = in(name);
        Click(window, "SaveProtocol");
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(TextOf(window, "SeriesStatus")
                        .startsWith(u"Protokol nebyl uložen, PDF ani CSV: do "
                            + QDir::toNativeSeparators(in(""))))
            << TextOf(window, "SeriesStatus").toStdString();
        EXPECT_TRUE(TextOf(window, "SeriesStatus").endsWith(u" se nahrává, zvolte jiný název."));
        if (answer.endsWith(u".pdf")) {
            EXPECT_FALSE(QFile::exists(answer));
        }
        EXPECT_FALSE(window.SaveProtocol(answer));
        EXPECT_EQ(Bytes(in("mereni.csv")), recorded);
        EXPECT_TRUE(record.IsRecording());
        EXPECT_EQ(record.RecordingFailure(), u"");
    }
    // The recording goes on in its file.
    const QByteArray before = Bytes(in("mereni.csv"));
    Reading(100, 45);
    EXPECT_GT(Bytes(in("mereni.csv")).size(), before.size());

    // Files that are there are replaced only when the user says so; both are named at once.
    const struct {
        const char* what;
        QStringList there; // of protokol.pdf and protokol.csv
        bool replace;
    } cases[] = {
        { "neither there: no question", {}, false },
        { "the PDF there, kept", { u"protokol.pdf"_qs }, false },
        { "the CSV there, kept", { u"protokol.csv"_qs }, false },
        { "both there, kept", { u"protokol.pdf"_qs, u"protokol.csv"_qs }, false },
        { "the CSV there, replaced", { u"protokol.csv"_qs }, true },
        { "both there, replaced", { u"protokol.pdf"_qs, u"protokol.csv"_qs }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(in("protokol.pdf"));
        QFile::remove(in("protokol.csv"));
        QStringList there;
        for (const QString& name : c.there) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("dřívější");
            there << folder.filePath(name);
        }
        asked.clear();
        replace = c.replace;
        answer = in("protokol.pdf");
        Click(window, "SaveProtocol");
        EXPECT_EQ(asked, there.isEmpty() ? QList<QStringList> {} : QList<QStringList> { there });
        const bool written = there.isEmpty() || c.replace;
        for (const char* name : { "protokol.pdf", "protokol.csv" }) {
            SCOPED_TRACE(name);
            const bool was = there.contains(in(name));
            EXPECT_EQ(QFile::exists(in(name)), written || was);
            if (was) {
                EXPECT_EQ(Bytes(in(name)) == "dřívější", !written);
            }
        }
        EXPECT_EQ(TextOf(window, "SeriesStatus").startsWith(u"Protokol je uložen: "), written);
        if (!written) {
            EXPECT_EQ(TextOf(window, "SeriesStatus"),
                u"Protokol nebyl uložen, žádný soubor se nenahradil.");
        }
    }

    // A folder where the CSV would go: nothing is written, and the status says so.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"slozka.csv"_qs));
    EXPECT_FALSE(window.SaveProtocol(in("slozka.pdf")));
    EXPECT_FALSE(QFile::exists(in("slozka.pdf")));
    EXPECT_EQ(TextOf(window, "SeriesStatus"),
        u"Protokol nebyl uložen, PDF ani CSV: " + QDir::toNativeSeparators(in("slozka.csv"))
            + u" je složka.");
    // A CSV that cannot be written after the PDF was: the status tells which is saved.
    ASSERT_TRUE(QFile::link(in("neni/kam.csv"), in("ztraceny.csv")));
    EXPECT_FALSE(window.SaveProtocol(in("ztraceny.pdf")));
    EXPECT_TRUE(QFile::exists(in("ztraceny.pdf")));
    EXPECT_EQ(TextOf(window, "SeriesStatus"),
        u"Protokol nebyl uložen celý: PDF je uloženo do "
            + QDir::toNativeSeparators(in("ztraceny.pdf")) + u", CSV ne, do "
            + QDir::toNativeSeparators(in("ztraceny.csv")) + u" nelze zapisovat.");
}

// The README's worked example as a protocol, which the README shows; it is left at
// HYDRAVELON_PROTOCOL_PDF.
CalibrationProtocol WorkedExample()
{
    const QDateTime start(QDate(2026, 12, 13), QTime(9, 0));
    const auto run = [&](int minute, double litres, double pulses, double seconds) {
        const QDateTime from = start.addSecs(minute * 60);
        return SeriesRun { from, from.addMSecs(qint64(seconds * 1000)), seconds, pulses, litres };
    };
    CalibrationProtocol protocol;
    protocol.meter = u"Průtokoměr DN 15, výr. č. 2026-0457"_qs;
    protocol.place = u"Zkušebna 1, Brno"_qs;
    protocol.operatorName = u"Jiří Šťastný"_qs;
    protocol.written = QDateTime(QDate(2026, 12, 13), QTime(11, 20));
    protocol.runs = { run(0, 10, 4440, 300), run(10, 50, 22800, 300), run(20, 10, 4500, 295),
        run(30, 20, 9096, 60), run(40, 10, 4560, 305), run(50, 50, 22920, 290) };
    protocol.figures = FiguresOf(protocol.runs, protocol.unit);
    return protocol;
}

TEST(CalibrationProtocolPdf, TheWorkedExampleOnItsPages)
{
    const CalibrationProtocol protocol = WorkedExample();
    const QString pdf = QStringLiteral(HYDRAVELON_PROTOCOL_PDF);
    QFile::remove(pdf);
    ASSERT_TRUE(WriteProtocolPdf(pdf, protocol));
    const QString text = PdfText(pdf);
    for (const QString& expected :
        { u"Kalibrační protokol"_qs, u"Měřidlo: Průtokoměr DN 15, výr. č. 2026-0457"_qs,
            u"Datum a čas: 13. 12. 2026 11:20"_qs, u"Místo: Zkušebna 1, Brno"_qs,
            u"1 09:00:00 09:05:00 14,800 2,0000 4 440,0 10 7,40000"_qs,
            u"6 09:50:00 09:54:50 79,034 10,3448 22 920,0 50 7,64000 0,97 % 2"_qs,
            u"1 2,0004 3 7,50000 0,10000 1,333 %"_qs, u"2 10,1724 2 7,62000 0,02828 0,371 %"_qs,
            u"3 20,0000 1 7,58000 neznámá neznámá"_qs,
            u"Konstanta série (průměr konstant bodů): 7,56667"_qs,
            u"Linearita (největší odchylka bodu od konstanty série): 0,881 %"_qs,
            u"Rozšířená nejistota konstanty (k = 2): ± 1,553 % (± 0,11748)"_qs,
            u"Průtok (l/min)"_qs }) {
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\nin: " << text.toStdString();
    }
}

// Under an English locale the window and its protocol still show counts and decimals in the
// Czech forms of their texts: "7 200", never "7,200", which reads as seven point two. The CSV
// beside the protocol keeps the recordings' convention for the locale.
TEST(CalibrationWindowLocale, CountsTakeCzechFormsWhateverTheLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    MonotonicTime now {};
    MeasurementRecord record;
    record.BeginSession();
    CalibrationWindow window(record, english, [&now] { return now; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto reading = [&](double seconds, double frequency) {
        now = At(seconds);
        record.AddReading(Stamped(now, frequency));
    };
    // 7200 pulses at 120 Hz over 60 s into 12.5 l, typed as an English user would.
    reading(0, 120);
    Click(window, "Start");
    for (int second = 1; second <= 60; ++second)
        reading(second, 120);
    Click(window, "Stop");
    TypeInto(Control<QLineEdit>(window, "Volume"), u"12.5"_qs);
    const QString group(QChar(0x00A0));
    EXPECT_EQ(TextOf(window, "Pulses"), u"7" + group + u"200");
    EXPECT_EQ(TextOf(window, "Time"), u"60,0 s");
    EXPECT_EQ(TextOf(window, "PulsesPerLitre"), u"576");
    EXPECT_EQ(TextOf(window, "VolumeUncertainty"), u"0,1");
    Click(window, "AddToSeries");
    ASSERT_EQ(window.Series().size(), 1U);
    EXPECT_EQ(Cell(window, "SeriesRuns", 0, 4), u"7" + group + u"200");
    EXPECT_EQ(Cell(window, "SeriesRuns", 0, 5), u"12,5");
    EXPECT_EQ(Cell(window, "SeriesPoints", 0, 1), u"12,5");

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(u"protokol.pdf"_qs);
    ASSERT_TRUE(window.SaveProtocol(pdf));
    const QString text = PdfText(pdf);
    for (const QString& expected : { u"120,000 12,5000 7 200,0 12,5"_qs,
             u"Standardní nejistota referenčního objemu: 0,10 %"_qs }) {
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\nin: " << text.toStdString();
    }
    EXPECT_TRUE(text.contains(
        QRegularExpression(u"Datum a čas: \\d{1,2}\\. \\d{1,2}\\. \\d{4} \\d{2}:\\d{2}"_qs)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u"7,200"));
    const QByteArray csv = Bytes(folder.filePath(u"protokol.csv"_qs));
    EXPECT_TRUE(csv.startsWith("start,end,frequency_Hz,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",120,12.5,l/min,7200,12.5,")) << csv.toStdString();
}

// What pdftotext reads on page 1 of a PDF: its text, and the right edge of its rightmost word
// against the page's width, in points.
struct FirstPage {
    QString text;
    double rightmost = 0;
    double width = 0;
};

FirstPage FirstPageOf(const QString& path)
{
    FirstPage page;
    page.text = PdfText(path, 1);
    QProcess reader;
    reader.start(
        u"pdftotext"_qs, { u"-bbox"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs, u"1"_qs, path, u"-"_qs });
    if (!reader.waitForFinished(60000))
        return page;
    const QString boxes = QString::fromUtf8(reader.readAllStandardOutput());
    const QRegularExpression pageWidth(u"<page width=\"([0-9.]+)\""_qs);
    page.width = pageWidth.match(boxes).captured(1).toDouble();
    const QRegularExpression word(u"xMax=\"([0-9.]+)\""_qs);
    for (auto match = word.globalMatch(boxes); match.hasNext();)
        page.rightmost = std::max(page.rightmost, match.next().captured(1).toDouble());
    return page;
}

// Long texts typed into the form are wrapped or cut short, a word wider than the page wraps
// within the margins, and a right-to-left override in one field turns no other text around:
// every figure of the header stays on page 1, readable.
TEST(CalibrationProtocolPdf, LongFieldsAndDirectionMarksLoseNoFigure)
{
    const QString words = u"Zkušebna 1, Brno, "_qs.repeated(2000);
    const QString word = u"x"_qs.repeated(100000);
    const QString override = u"Jiří Šťastný \u202E a dál"_qs;
    const struct {
        const char* what;
        QString meter, place, operatorName;
        QString shown; // a piece of the fields as page 1 shows it
    } cases[] = {
        { "a very long place", u"Vodoměr"_qs, words, u"Jiří Šťastný"_qs,
            u"Místo: Zkušebna 1, Brno, Zkušebna 1, Brno,"_qs },
        { "a word of 100 000 characters", word, word, u"Jiří Šťastný"_qs, u"xxxxxxxxxx"_qs },
        { "an override left open in the operator", u"Vodoměr"_qs, u"Brno"_qs, override,
            u"Místo: Brno"_qs },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationProtocol protocol = WorkedExample();
        protocol.meter = c.meter;
        protocol.place = c.place;
        protocol.operatorName = c.operatorName;
        const QString pdf = folder.filePath(u"protokol.pdf"_qs);
        ASSERT_TRUE(WriteProtocolPdf(pdf, protocol));
        const FirstPage page = FirstPageOf(pdf);
        for (const QString& expected : { c.shown, u"Kalibroval: Jiří Šťastný"_qs,
                 u"Standardní nejistota referenčního objemu: 0,10 %"_qs,
                 u"Šíře bodu průtoku: 10 % (běhy s průtokem o méně než tolik vyšším než "
                 u"nejpomalejší běh bodu)"_qs,
                 u"Konstanta K pro průtok v l/min: průtok = frekvence / K"_qs, u"Běhy"_qs }) {
            EXPECT_TRUE(page.text.contains(expected))
                << expected.toStdString() << "\nin: " << page.text.left(3000).toStdString();
        }
        // Within the right margin of 15 mm.
        ASSERT_GT(page.width, 500);
        EXPECT_LE(page.rightmost, page.width - 15 / 25.4 * 72 + 1);
        // Cut short, not lost: as much of the word as a field shows, and where it was cut.
        if (c.place == word) {
            EXPECT_EQ(page.text.count(u'x'), 2 * (kProtocolFieldLength - 1));
            EXPECT_EQ(page.text.count(u'…'), 2);
        }
    }
}

TEST_F(CalibrationWindowTest, TheSeriesControlsHaveNamesForAScreenReader)
{
    for (const char* name :
        { "AddToSeries", "RemoveRun", "SeriesRuns", "SeriesPoints", "SeriesFigures",
            "VolumeUncertainty", "PointShare", "Meter", "Place", "Operator", "SaveProtocol" }) {
        SCOPED_TRACE(name);
        QAccessibleInterface* accessible
            = QAccessible::queryAccessibleInterface(Control(window, name));
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    }
    EXPECT_EQ(TextOf(window, "SaveProtocol"), u"Uložit protokol…");
    EXPECT_EQ(TextOf(window, "VolumeUncertainty"), u"0,1");
    // The protocol's texts take no more than a protocol shows.
    for (const char* name : { "Meter", "Place", "Operator" }) {
        SCOPED_TRACE(name);
        Control<QLineEdit>(window, name)->setText(u"ž"_qs.repeated(kProtocolFieldLength + 50));
        EXPECT_EQ(TextOf(window, name).size(), kProtocolFieldLength);
    }
}

// How long the run on the pseudo-terminal lasts, and how often the meter sends: a short run
// for the tests, or HYDRAVELON_CALIBRATION_SECONDS of readings once a second, to see what a
// real run gives.
struct RunPlan {
    int readings;
    milliseconds spacing;
};

RunPlan PlannedRun()
{
    const int seconds = qEnvironmentVariableIntValue("HYDRAVELON_CALIBRATION_SECONDS");
    if (seconds > 0)
        return { seconds, milliseconds(1000) };
    return { 8, milliseconds(250) };
}

// The program's window measuring on a meter at 50 Hz with the datasheet's constant a little off
// (the meter gives 450 pulses a litre, 7.5 for l/min), and the calibration window opened from
// its record window. The calibration counts on the steady clock the readings came by, so the
// meter keeps a real pace here: each reading waits its turn, then is waited for until the run
// took it.
class CalibrationOnAPseudoTerminal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.show();
        TypeInto(text3, u"8"_qs);
        Click(form, "Command1");
        ASSERT_EQ(TextOf(form, "Label1"), u"COM ZAPNUT");
        device.Write("50");
        ASSERT_TRUE(WaitFor([&] { return TextOf(form, "Text1") == u" 50 Hz"; }));
        form.OpenRecordWindow();
        QWidget* record = testing::RecordWindowOf();
        ASSERT_NE(record, nullptr);
        Click(*record, "Calibrate");
        calibration = CalibrationWindowOf();
        ASSERT_NE(calibration, nullptr);
    }

    // Between the start and the stop, `count` readings of `frequency` at the meter's pace, with
    // half a pace before the stop.
    void RunAt(const char* frequency, int count, milliseconds pace)
    {
        Click(*calibration, "Start");
        for (int i = 0; i < count; ++i) {
            QTest::qWait(int(pace.count()));
            const std::size_t counted = calibration->Run().Readings();
            device.Write(frequency);
            ASSERT_TRUE(WaitFor([&] { return calibration->Run().Readings() == counted + 1; }));
        }
        QTest::qWait(int(pace.count()) / 2);
        Click(*calibration, "Stop");
    }

    testing::MeterOnPort device;
    QtRS232 line;
    Form1 form { line, [] {}, kCzech };
    QLineEdit* text2 = Control<QLineEdit>(form, "Text2");
    QLineEdit* text3 = Control<QLineEdit>(form, "Text3");
    CalibrationWindow* calibration = nullptr;
};

TEST_F(CalibrationOnAPseudoTerminal, FindsTheConstantAndTheNextReadingUsesIt)
{
    EXPECT_EQ(text2->text(), u"6,25");

    // A steady 50 Hz from a little after the start to a little before the stop.
    const RunPlan plan = PlannedRun();
    const MonotonicTime started = SteadyNow();
    ASSERT_NO_FATAL_FAILURE(RunAt("50", plan.readings, plan.spacing));
    const MonotonicTime stopped = SteadyNow();

    // The bucket holds what 450 pulses a litre gave from the start to the stop.
    const double seconds
        = std::chrono::duration<double>(calibration->Run().Length(stopped)).count();
    EXPECT_LE(seconds, std::chrono::duration<double>(stopped - started).count());
    const double litres = 50 * seconds / 450;
    TypeInto(Control<QLineEdit>(*calibration, "Volume"), kCzech.toString(litres, 'f', 9));
    const auto* apply = Control<QPushButton>(*calibration, "Apply");
    ASSERT_TRUE(apply->isEnabled());
    const double pulses = calibration->Run().Pulses();
    std::printf("calibration: %d readings %lld ms apart, %.3f s between the clicks, %.3f pulses "
                "counted against %.3f, constant %s against 7.5 (%s), uncertainty %s\n",
        plan.readings, static_cast<long long>(plan.spacing.count()), seconds, pulses, 50 * seconds,
        qPrintable(TextOf(*calibration, "Constant")),
        qPrintable(kCzech.toString((pulses / (50 * seconds) - 1) * 100, 'f', 4) + u" %"),
        qPrintable(TextOf(*calibration, "Uncertainty")));
    EXPECT_EQ(TextOf(*calibration, "Constant"), u"7.5");
    Click(*calibration, "Apply");
    EXPECT_EQ(text3->text(), u"7.5");
    // As if typed: the user can take it back.
    EXPECT_TRUE(text3->isUndoAvailable());

    ASSERT_TRUE(QTest::qWaitForWindowExposed(calibration));
    const QImage picture = calibration->grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(HYDRAVELON_CALIBRATION_SCREENSHOT)));
    EXPECT_TRUE(testing::ShowsTheWholeWindow(picture, *calibration));

    // The next reading's flow comes with the new constant: 40 / 7.5.
    device.Write("40");
    ASSERT_TRUE(WaitFor([&] { return TextOf(form, "Text1") == u" 40 Hz"; }));
    EXPECT_EQ(text2->text(), u"5,33333");
    form.close();
}

// Two runs on the line, at 50 Hz and at 100 Hz, each with the volume 450 pulses a litre give: the
// series has two points, its constant is 7.5, "Použít konstantu" types it, and the protocol is
// written where the file dialog says.
TEST_F(CalibrationOnAPseudoTerminal, ASeriesAtTwoFlowsGivesItsConstantAndItsProtocol)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(u"protokol.pdf"_qs);
    calibration->SetProtocolFileAsker([&pdf](QWidget*) { return pdf; });

    for (const char* frequency : { "50", "100" }) {
        SCOPED_TRACE(frequency);
        // The frequency stands before the start, so the run counts it from the start on.
        device.Write(frequency);
        ASSERT_TRUE(WaitFor(
            [&] { return TextOf(form, "Text1") == u' ' + QLatin1StringView(frequency) + u" Hz"; }));
        ASSERT_NO_FATAL_FAILURE(RunAt(frequency, 6, milliseconds(250)));
        const double seconds
            = std::chrono::duration<double>(calibration->Run().Length(SteadyNow())).count();
        const double litres = std::stod(frequency) * seconds / 450;
        TypeInto(Control<QLineEdit>(*calibration, "Volume"), kCzech.toString(litres, 'f', 9));
        ASSERT_TRUE(Control<QPushButton>(*calibration, "AddToSeries")->isEnabled());
        Click(*calibration, "AddToSeries");
    }
    ASSERT_EQ(calibration->Series().size(), 2U);
    const SeriesFigures figures = calibration->Figures();
    ASSERT_EQ(figures.points.size(), 2U);
    EXPECT_EQ(ConstantText(*figures.constant), u"7.5");
    // Short runs, both marked.
    EXPECT_EQ(Cell(*calibration, "SeriesRuns", 1, 9), u"méně než 2000 impulsů");
    Click(*calibration, "Apply");
    EXPECT_EQ(text3->text(), u"7.5");

    Click(*calibration, "SaveProtocol");
    EXPECT_TRUE(QFile::exists(pdf));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(u"Kalibrační protokol")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Konstanta série (průměr konstant bodů): 7,50000"))
        << text.toStdString();
    QFile csv(folder.filePath(u"protokol.csv"_qs));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), 3);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(calibration));
    const QImage picture = calibration->grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral(HYDRAVELON_CALIBRATION_SERIES_SCREENSHOT)));
    EXPECT_TRUE(testing::ShowsTheWholeWindow(picture, *calibration));
    form.close();
}

} // namespace
} // namespace hydravelon
