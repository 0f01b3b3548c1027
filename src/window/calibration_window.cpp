// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_window.h"

#include "conversions.h"
#include "figure_texts.h"
#include "measurement_record.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hydravelon
{

namespace
{

template <typename Widget, typename... Arguments>
Widget* Named(const char* name, Arguments&&... arguments)
{
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

const QString kNone = QStringLiteral("–");

} // namespace

MonotonicTime CalibrationWindow::SteadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

CalibrationWindow::CalibrationWindow(MeasurementRecord& record, const QLocale& locale, Clock clock)
    : m_record(record)
    , m_locale(locale)
    , m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(QStringLiteral("Kalibrace konstanty"));
    setLocale(locale);
    m_live = new QTimer(this);
    m_live->setInterval(kLiveInterval);
    BuildControls();

    // The run starts from the reading before its start, which may have come before this window.
    TakeNewestReading();
    connect(&m_record, &MeasurementRecord::readingAdded, this, [this] {
        TakeNewestReading();
        ShowRun();
    });
    // A stop, a fresh start or the device lost inside a run leaves its flow unknown.
    connect(&m_record, &MeasurementRecord::interrupted, this, [this](Interruption what) {
        m_run.Interrupt(what);
        ShowRun();
    });
    // The flow unit is chosen in the record window.
    connect(&m_record, &MeasurementRecord::sessionChanged, this, &CalibrationWindow::ShowResult);
    connect(m_start, &QPushButton::clicked, this, &CalibrationWindow::StartRun);
    connect(m_stop, &QPushButton::clicked, this, &CalibrationWindow::StopRun);
    connect(m_apply, &QPushButton::clicked, this, &CalibrationWindow::Apply);
    connect(m_volume, &QLineEdit::textChanged, this, &CalibrationWindow::ShowResult);
    connect(m_live, &QTimer::timeout, this, &CalibrationWindow::ShowRun);
    ShowRun();
}

void CalibrationWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    m_start = Named<QPushButton>("Start", QStringLiteral("Začít"));
    m_start->setToolTip(
        QStringLiteral("Začne počítat impulsy od teď; další stisknutí začne znovu od nuly."));
    m_stop = Named<QPushButton>("Stop", QStringLiteral("Skončit"));
    m_stop->setToolTip(QStringLiteral("Přestane počítat impulsy."));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* form = new QFormLayout;
    // A screen reader reads a value as its text, the number, and tells what it is from its
    // description and its title, whose buddy it is.
    const auto value = [](const char* name, const QString& spoken) {
        auto* label = Named<QLabel>(name, kNone);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAccessibleDescription(spoken);
        return label;
    };
    m_pulses = value("Pulses", QStringLiteral("Napočítané impulsy"));
    m_time = value("Time", QStringLiteral("Doba počítání"));
    m_perLitre = value("PulsesPerLitre", QStringLiteral("Impulsů na litr"));
    m_constant = value("Constant", QStringLiteral("Konstanta"));
    m_uncertainty = value("Uncertainty", QStringLiteral("Přesnost"));
    QFont bold = m_constant->font();
    bold.setBold(true);
    m_constant->setFont(bold);
    m_volume = Named<QLineEdit>("Volume");
    m_volume->setAccessibleName(QStringLiteral("Proteklý objem v litrech"));

    // Each title is the buddy label of its field, so a screen reader reads the two together.
    const auto row = [form](const QString& title, QWidget* field) {
        auto* label = new QLabel(title);
        label->setBuddy(field);
        form->addRow(label, field);
        return label;
    };
    row(QStringLiteral("Napočítané impulsy:"), m_pulses);
    row(QStringLiteral("Doba:"), m_time);
    row(QStringLiteral("Proteklý objem (l):"), m_volume);
    row(QStringLiteral("Impulsů na litr:"), m_perLitre);
    m_constantTitle = row(QString(), m_constant);
    m_constantTitle->setObjectName(QStringLiteral("ConstantTitle"));
    m_constantTitle->setFont(bold);
    row(QStringLiteral("Přesnost:"), m_uncertainty);
    layout->addLayout(form);

    auto* applyRow = new QHBoxLayout;
    m_apply = Named<QPushButton>("Apply", QStringLiteral("Použít konstantu"));
    m_apply->setToolTip(QStringLiteral("Zapíše konstantu do pole ZADEJ KONSTANTU."));
    applyRow->addStretch();
    applyRow->addWidget(m_apply);
    layout->addLayout(applyRow);

    m_status = Named<QLabel>("CalibrationStatus");
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    layout->addStretch();

    setTabOrder(m_start, m_stop);
    setTabOrder(m_stop, m_volume);
    setTabOrder(m_volume, m_apply);
    m_start->setFocus();
}

void CalibrationWindow::SetConstantTyper(std::function<void(const QString&)> type)
{
    m_type = std::move(type);
}

std::optional<std::pair<MonotonicTime, MonotonicTime>> CalibrationWindow::CountedStretch() const
{
    if (m_run.CurrentState() == CalibrationRun::State::NotStarted)
        return std::nullopt;
    const MonotonicTime start = m_run.StartTime();
    return std::pair { start, start + m_run.Length(m_clock()) };
}

void CalibrationWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Q_EMIT stretchChanged();
}

void CalibrationWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT stretchChanged();
}

void CalibrationWindow::TakeNewestReading()
{
    const ReadingColumns& readings = m_record.Readings();
    if (readings.Empty())
        return;
    const std::size_t newest = readings.Size() - 1;
    m_run.AddReading(readings.TimeAt(newest), readings.FrequencyAt(newest));
}

void CalibrationWindow::StartRun()
{
    m_run.Start(m_clock());
    m_applied.clear();
    m_live->start();
    ShowRun();
    Q_EMIT stretchChanged();
}

void CalibrationWindow::StopRun()
{
    m_run.Stop(m_clock());
    m_live->stop();
    ShowRun();
    Q_EMIT stretchChanged();
    // What is left to do is to type the volume.
    if (m_run.CurrentState() == CalibrationRun::State::Stopped)
        m_volume->setFocus();
}

void CalibrationWindow::Apply()
{
    const auto result
        = CalibrationResultOf(m_run, VolumeFromText(m_volume->text(), m_locale), m_record.Unit());
    if (!result || !m_type)
        return;
    const QString text = ConstantText(result->constant);
    m_type(text);
    m_applied = text;
    ShowResult();
}

QString CalibrationWindow::Number(double value, int decimals) const
{
    return m_locale.toString(RoundToPlaces(value, decimals), 'f', QLocale::FloatingPointShortest);
}

void CalibrationWindow::ShowRun()
{
    const bool started = m_run.CurrentState() != CalibrationRun::State::NotStarted;
    m_stop->setEnabled(m_run.Counting());
    m_pulses->setText(started ? Number(m_run.Pulses(), 1) : kNone);
    const double seconds = std::chrono::duration<double>(m_run.Length(m_clock())).count();
    m_time->setText(started ? m_locale.toString(seconds, 'f', 1) + u" s" : kNone);
    ShowResult();
}

void CalibrationWindow::ShowResult()
{
    const FlowUnit unit = m_record.Unit();
    m_constantTitle->setText(u"Konstanta pro " + FlowUnitText(unit) + u':');
    m_constant->setAccessibleDescription(u"Konstanta pro " + FlowUnitText(unit));

    const std::optional<double> volume = VolumeFromText(m_volume->text(), m_locale);
    const auto result = CalibrationResultOf(m_run, volume, unit);
    m_perLitre->setText(result ? Number(result->pulsesPerLitre, 3) : kNone);
    // As it is typed into the constant's box: with a point.
    m_constant->setText(result ? ConstantText(result->constant) : kNone);
    m_uncertainty->setText(result ? UncertaintyText(result->uncertainty, m_locale) : kNone);
    m_apply->setEnabled(result && LeadingNumber(ConstantText(result->constant)) > 0);

    QString status;
    switch (m_run.CurrentState()) {
    case CalibrationRun::State::NotStarted:
        status = QStringLiteral("Stiskněte Začít, nechte protéct známý objem a stiskněte Skončit.");
        break;
    case CalibrationRun::State::Counting:
        status = m_run.Break().Broken() ? BreakText(m_run.Break(), m_locale)
                                        : QStringLiteral("Počítají se impulsy…");
        break;
    case CalibrationRun::State::Stopped:
        if (!m_run.Uncertainty())
            status = QStringLiteral("Během počítání nepřišel žádný odečet.");
        else if (m_run.Break().Broken())
            status = BreakText(m_run.Break(), m_locale);
        else if (!(m_run.Pulses() > 0))
            status = QStringLiteral("Nenapočítaly se žádné impulsy.");
        else if (m_volume->text().trimmed().isEmpty())
            status = QStringLiteral("Zadejte proteklý objem.");
        else if (!volume || !(*volume >= kSmallestVolumeLitres)
            || !(*volume <= kLargestVolumeLitres))
            status = VolumeRangeText(m_locale);
        else if (!m_apply->isEnabled())
            status = QStringLiteral("Konstanta vychází na 0; zkontrolujte objem.");
        else if (ConstantText(result->constant) == m_applied)
            status = u"Konstanta " + m_applied + u" je zapsána v poli ZADEJ KONSTANTU.";
        else
            status = QStringLiteral("Konstantu lze použít.");
        break;
    }
    m_status->setText(status);
}

} // namespace hydravelon
