// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "figures_panel.h"

#include "figure_texts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace hydravelon
{

// Builds a grid of read-only figure labels, the flow's title and the unit list, and fills them in
// from outside. Show() copies a FigureTexts into the labels. The list's items carry each FlowUnit
// as an int in their data: Unit() and SetUnit() read and choose by that number, and a change of
// the chosen item emits unitChanged(). LockUnit() and ShowLink() only switch the list's state and
// the link line's text and visibility.
FiguresPanel::FiguresPanel(FlowUnit unit, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Figures"));
    auto* figures = new QGridLayout(this);
    // It stands in the window's own layout, as if its rows were the window's.
    figures->setContentsMargins(0, 0, 0, 0);
    // Every figure is made by this lambda, so all of them line up on the right and can be selected
    // with the mouse for copying; only its object name differs.
    const auto value = [](const char* name) {
        auto* label = new QLabel;
        label->setObjectName(QLatin1StringView(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_readings = value("Readings");
    m_duration = value("Duration");
    m_start = value("Start");
    m_end = value("End");
    // Labels sit in columns 0 and 3 and their values in columns 1 and 4; column 2 is left empty as
    // a gap, kept at least 90 px wide below.
    figures->addWidget(new QLabel(QStringLiteral("Počet odečtů:")), 0, 0);
    figures->addWidget(m_readings, 0, 1);
    figures->addWidget(new QLabel(QStringLiteral("Doba měření:")), 0, 3);
    figures->addWidget(m_duration, 0, 4);
    figures->addWidget(new QLabel(QStringLiteral("Začátek:")), 1, 0);
    figures->addWidget(m_start, 1, 1);
    figures->addWidget(new QLabel(QStringLiteral("Konec:")), 1, 3);
    figures->addWidget(m_end, 1, 4);

    // The three arrays are read with the same index: heading i goes to row 2, column 1 + i, above
    // frequency i in row 3 and flow i in row 4, so index 0 is the minimum, 1 the mean and 2 the
    // maximum.
    const char* const headings[] = { "minimum", "průměr", "maximum" };
    const char* const frequencyNames[]
        = { "FrequencyMinimum", "FrequencyMean", "FrequencyMaximum" };
    const char* const flowNames[] = { "FlowMinimum", "FlowMean", "FlowMaximum" };
    auto* frequencyTitle = new QLabel(QStringLiteral("Frekvence (Hz):"));
    // Stays empty until SetFlowTitle() gives it a title.
    m_flowTitle = new QLabel;
    m_flowTitle->setObjectName(QStringLiteral("FlowTitle"));
    figures->addWidget(frequencyTitle, 3, 0);
    figures->addWidget(m_flowTitle, 4, 0);
    for (int i = 0; i < 3; ++i) {
        auto* heading = new QLabel(QString::fromUtf8(headings[i]));
        heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(heading, 2, 1 + i);
        m_frequencyFigures[i] = value(frequencyNames[i]);
        m_flowFigures[i] = value(flowNames[i]);
        figures->addWidget(m_frequencyFigures[i], 3, 1 + i);
        figures->addWidget(m_flowFigures[i], 4, 1 + i);
    }
    m_volume = value("Volume");
    // The bold font is derived from the volume label's own font, and the volume's title then takes
    // the same font.
    QFont bold = m_volume->font();
    bold.setBold(true);
    m_volume->setFont(bold);
    auto* volumeTitle = new QLabel(QStringLiteral("Objem (l):"));
    volumeTitle->setFont(bold);
    figures->addWidget(volumeTitle, 5, 0);
    figures->addWidget(m_volume, 5, 1);
    m_unit = new QComboBox;
    m_unit->setObjectName(QStringLiteral("FlowUnit"));
    // Each item's data is the unit as an int, which Unit() and SetUnit() depend on.
    for (const FlowUnit offered : kFlowUnits)
        m_unit->addItem(FlowUnitText(offered), int(offered));
    // The unit is chosen before the connect below, so the initial choice emits no unitChanged().
    // For a unit not in kFlowUnits, findData() returns -1, which leaves no item chosen.
    m_unit->setCurrentIndex(m_unit->findData(int(unit)));
    figures->addWidget(new QLabel(QStringLiteral("Průtok je v:")), 5, 3);
    figures->addWidget(m_unit, 5, 4);
    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("MqttLink"));
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_link->setWordWrap(true);
    m_link->hide();
    // Spans one row and all six columns, so wrapped text uses the panel's full width.
    figures->addWidget(m_link, 6, 0, 1, 6);
    // Extra width goes to the empty column 5, so columns 0 to 4 keep their natural widths.
    figures->setColumnStretch(5, 1);
    figures->setColumnMinimumWidth(2, 90);

    connect(m_unit, &QComboBox::currentIndexChanged, this, &FiguresPanel::unitChanged);
}

void FiguresPanel::Show(const FigureTexts& texts)
{
    m_readings->setText(texts.readings);
    m_duration->setText(texts.duration);
    m_start->setText(texts.start);
    m_end->setText(texts.end);
    for (int i = 0; i < 3; ++i) {
        // Same order as the headings: index 0 minimum, 1 mean, 2 maximum.
        m_frequencyFigures[i]->setText(texts.frequency[std::size_t(i)]);
        m_flowFigures[i]->setText(texts.flow[std::size_t(i)]);
    }
    m_volume->setText(texts.volume);
}

void FiguresPanel::ShowLink(const QString& text)
{
    m_link->setText(text);
    // An empty text hides the line.
    m_link->setVisible(!text.isEmpty());
}

void FiguresPanel::SetFlowTitle(const QString& title)
{
    // A title "X" is shown as "X:".
    m_flowTitle->setText(title + u':');
}

FlowUnit FiguresPanel::Unit() const
{
    // Converts back the int stored as the item's data.
    return FlowUnit(m_unit->currentData().toInt());
}

void FiguresPanel::SetUnit(FlowUnit unit)
{
    // QComboBox emits currentIndexChanged only when the index actually changes, so choosing the
    // unit already shown emits no unitChanged().
    m_unit->setCurrentIndex(m_unit->findData(int(unit)));
}

void FiguresPanel::LockUnit(bool locked)
{
    // An unlocked list gets an empty tip, which removes the explanation.
    m_unit->setEnabled(!locked);
    m_unit->setToolTip(locked ? QStringLiteral(
                           "Jednotku průtoku nelze během nahrávání do CSV změnit: sloupec volume_L "
                           "by uprostřed souboru změnil význam. Nejprve nahrávání zastavte.")
                              : QString());
}

} // namespace hydravelon
