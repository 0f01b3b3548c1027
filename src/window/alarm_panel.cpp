// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_panel.h"

#include "alarm_texts.h"
#include "conversions.h"
#include "figure_texts.h"
#include "session_alarms.h"

#include <QAccessible>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace hydravelon
{

namespace
{

// The order matches the four edit boxes, labels and object names the constructor builds by index;
// LimitLabel and LimitOf map each index to its text and its limit, and any index past Volume falls
// to the silence case.
enum Field { FlowHigh, FlowLow, Volume, Silence };

// Each limit's label, without and with the flow's unit.
QString LimitLabel(int field, FlowUnit unit)
{
    // Only the two flow labels carry the unit, so SetUnit has to rebuild them when the unit
    // changes; the volume and silence labels stay the same in every unit.
    switch (field) {
    case FlowHigh:
        return u"Průtok nad (" + FlowUnitText(unit) + u"):";
    case FlowLow:
        return u"Průtok pod (" + FlowUnitText(unit) + u"):";
    case Volume:
        return QStringLiteral("Objem od (l):");
    default:
        return QStringLiteral("Bez odečtu (s):");
    }
}

// Returns a reference into `limits`, so TakeLimits can reset or set one field in place on its own
// copy and then hand the whole set back to SetLimits at once.
std::optional<double>& LimitOf(AlarmLimits& limits, int field)
{
    switch (field) {
    case FlowHigh:
        return limits.flowHigh;
    case FlowLow:
        return limits.flowLow;
    case Volume:
        return limits.volumeLitres;
    default:
        return limits.silenceSeconds;
    }
}

} // namespace

AlarmPanel::AlarmPanel(SessionAlarms& alarms, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_alarms(alarms)
    , m_locale(locale)
    , m_unit(alarms.Unit())
{
    setObjectName(QStringLiteral("AlarmPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* limits = new QGroupBox(QStringLiteral("Alarmy (prázdné pole: bez alarmu)"));
    auto* grid = new QHBoxLayout(limits);
    static const char* const names[]
        = { "AlarmFlowHigh", "AlarmFlowLow", "AlarmVolume", "AlarmSilence" };
    // Finishing an edit in any box runs TakeLimits over all four boxes, so a problem in one box
    // also holds back changes typed into the others.
    for (int field = 0; field < 4; ++field) {
        m_limitLabels[field] = new QLabel(LimitLabel(field, m_unit));
        m_limits[field] = new QLineEdit;
        m_limits[field]->setObjectName(QLatin1StringView(names[field]));
        m_limits[field]->setMaximumWidth(90);
        m_limitLabels[field]->setBuddy(m_limits[field]);
        grid->addWidget(m_limitLabels[field]);
        grid->addWidget(m_limits[field]);
        connect(m_limits[field], &QLineEdit::editingFinished, this, &AlarmPanel::TakeLimits);
    }
    grid->addStretch();
    layout->addWidget(limits);

    m_limitProblem = new QLabel;
    m_limitProblem->setObjectName(QStringLiteral("AlarmLimitProblem"));
    m_limitProblem->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    m_limitProblem->hide();
    layout->addWidget(m_limitProblem);

    auto* bannerRow = new QHBoxLayout;
    m_banner = new QLabel;
    m_banner->setObjectName(QStringLiteral("AlarmBanner"));
    m_banner->setAccessibleName(QStringLiteral("Alarm"));
    m_banner->setWordWrap(true);
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_banner->setStyleSheet(QStringLiteral(
        "QLabel { background: #c00000; color: white; font-weight: bold; padding: 4px; }"));
    m_acknowledge = new QPushButton(QStringLiteral("Potvrdit"));
    m_acknowledge->setObjectName(QStringLiteral("AcknowledgeAlarm"));
    m_acknowledge->setToolTip(QStringLiteral(
        "Potvrdí zobrazené alarmy; alarm, jehož příčina trvá, zůstane zobrazen jako potvrzený."));
    bannerRow->addWidget(m_banner, 1);
    bannerRow->addWidget(m_acknowledge);
    layout->addLayout(bannerRow);

    m_figures = new QLabel;
    m_figures->setObjectName(QStringLiteral("AlarmFigures"));
    layout->addWidget(m_figures);

    // Acknowledging goes straight to the alarms; the banner changes only when they emit
    // shownChanged, which runs ShowAlarms.
    connect(m_acknowledge, &QPushButton::clicked, &m_alarms, &SessionAlarms::Acknowledge);
    connect(&m_alarms, &SessionAlarms::shownChanged, this, &AlarmPanel::ShowAlarms);
    // Only an alarm that turns active sets m_started. The Alert for the screen reader waits for
    // ShowAlarms, so it is raised after the banner's text already names the new alarm.
    connect(&m_alarms, &SessionAlarms::alarmChanged, this, [this](const AlarmEvent& event) {
        if (!event.active)
            return;
        m_started = true;
        Q_EMIT alarmStarted();
    });
    ShowLimits();
    // Made for an alarm that just started (the window opens for it): the reader hears it too.
    m_started = !m_alarms.Shown().empty();
    // m_shown starts false, so this first call emits shownChanged(true) only when alarms are
    // already shown; otherwise it emits nothing.
    ShowAlarms();
}

void AlarmPanel::SetUnit(FlowUnit unit)
{
    m_unit = unit;
    for (int field = 0; field < 4; ++field)
        m_limitLabels[field]->setText(LimitLabel(field, unit));
    ShowAlarms();
}

void AlarmPanel::ShowLimits()
{
    AlarmLimits limits = m_alarms.Limits();
    for (int field = 0; field < 4; ++field) {
        const auto& limit = LimitOf(limits, field);
        // 'g' with 15 significant digits gives the stored value back in m_locale's form without
        // rounding a limit typed with many decimals. For example, 2.5 reads "2,5" in a locale that
        // uses a decimal comma. An unset limit leaves its box empty.
        m_limits[field]->setText(limit ? m_locale.toString(*limit, 'g', 15) : QString());
    }
}

void AlarmPanel::TakeLimits()
{
    // Works on a copy of the limits. If any box fails to read, or the flow bounds cross, SetLimits
    // is not called, so all of the earlier limits stay in force, as the message says.
    AlarmLimits limits = m_alarms.Limits();
    QStringList problems;
    for (int field = 0; field < 4; ++field) {
        const QString text = m_limits[field]->text().trimmed();
        std::optional<double>& limit = LimitOf(limits, field);
        if (text.isEmpty()) {
            limit.reset();
            continue;
        }
        // The locale's decimal separator, and a point in every locale, as a reading is read.
        auto number = TextAsNumber(text, m_locale);
        if (!number)
            number = TextAsNumber(text, QLocale::c());
        // Zero passes for the flow and volume limits but not for the silence time, which must be
        // above 0. A negative value or unreadable text is refused in any field.
        if (!number || *number < 0 || (field == Silence && *number == 0)) {
            // chopped(1) drops the label's trailing colon, so "Objem od (l):" is quoted as "Objem
            // od (l)".
            problems << m_limitLabels[field]->text().chopped(1) + u": „" + text + u"“ není "
                    + (field == Silence ? u"kladné"_qs : u"nezáporné"_qs) + u" číslo.";
            continue;
        }
        limit = *number;
    }
    // Checked only when both flow bounds are set; equal bounds pass.
    if (limits.flowHigh && limits.flowLow && *limits.flowLow > *limits.flowHigh)
        problems << QStringLiteral("Dolní mez průtoku je vyšší než horní.");
    m_limitProblem->setText(
        problems.join(u' ') + (problems.isEmpty() ? u""_qs : u" Platí dřívější meze."_qs));
    m_limitProblem->setVisible(!problems.isEmpty());
    if (problems.isEmpty())
        m_alarms.SetLimits(limits);
}

void AlarmPanel::ShowAlarms()
{
    const std::vector<ShownAlarm> shown = m_alarms.Shown();
    QStringList lines;
    for (const ShownAlarm& alarm : shown)
        lines << u"ALARM: " + AlarmBannerText(alarm, m_unit, m_locale);
    const QString text = lines.join(u'\n');
    m_banner->setText(text);
    m_banner->setAccessibleDescription(text);
    m_banner->setVisible(!shown.empty());
    m_acknowledge->setVisible(!shown.empty());
    ShowFigures();
    // A screen reader hears the banner when an alarm starts, once its text tells of it.
    if (std::exchange(m_started, false) && !shown.empty()) {
        QAccessibleEvent event(m_banner, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    // shownChanged fires only when the panel goes from no alarm to some alarm or back, not for
    // each further alarm.
    if (m_shown != !shown.empty()) {
        m_shown = !shown.empty();
        Q_EMIT shownChanged(m_shown);
    }
}

void AlarmPanel::ShowFigures()
{
    m_figures->setText(AlarmFiguresText(m_alarms.Count(), m_alarms.Longest()));
}

} // namespace hydravelon
