// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_window.h"

#include "calibration_protocol.h"
#include "calibration_protocol_csv.h"
#include "conversions.h"
#include "czech_forms.h"
#include "figure_texts.h"
#include "measurement_record.h"
#include "named_widget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hydravelon
{

using namespace Qt::StringLiterals;

namespace
{

// Shown in each value label and table cell that has nothing to show yet.
const QString kNone = QStringLiteral("–");

QTableWidget* Table(const char* name, const QString& spoken, const QStringList& titles, int rows)
{
    // The table starts with no rows; ShowSeries sets the row count on every refresh.
    auto* table = Named<QTableWidget>(name, 0, int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->setAccessibleName(spoken);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for a few rows; more scroll.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
        + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth()
        + table->horizontalScrollBar()->sizeHint().height());
    return table;
}

// Wide enough for every column of `table` at the width of its title and of `widest`, the widest
// cells it shows, so that no column hides beyond its right edge.
void FitColumns(QTableWidget* table, const QStringList& widest)
{
    const QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(table->font());
    // A cell's text has the margins of the item view's focus frame on either side, and more.
    const int margins
        = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 4;
    // Resizing first makes columnWidth reflect the current cells. Each column then counts the
    // largest of its header's hint, its current width, and the sample text plus margins.
    table->resizeColumnsToContents();
    // Room for the vertical scroll bar is always reserved, so the columns fit whether or not the
    // rows scroll.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table->columnCount(); ++column) {
        width += std::max({ header->sectionSizeHint(column), table->columnWidth(column),
            metrics.horizontalAdvance(widest.value(column)) + margins });
    }
    table->setMinimumWidth(width);
}

void SetRow(QTableWidget* table, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

QString ProtocolFileAsked(QWidget* parent)
{
    // Qt's own dialog, so that it speaks the catalogue's Czech as the other dialogs do. It lists
    // every file, the CSV ones a protocol may replace too, and leaves the question whether to
    // replace them to the window, which asks about the PDF and the CSV together.
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit protokol"),
        QStringLiteral("protokol.pdf"), QStringLiteral("Protokol PDF (*.pdf);;Všechny soubory (*)"),
        nullptr, QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Appends ".pdf" when the name lacks it in any case: "protokol" becomes "protokol.pdf", while
    // "X.PDF" stays. ProtocolCsvPath then derives the CSV file's path from this one.
    if (!path.isEmpty() && !path.endsWith(u".pdf", Qt::CaseInsensitive))
        path += u".pdf";
    return path;
}

bool ReplaceAsked(QWidget* parent, const QStringList& existing)
{
    QStringList names;
    for (const QString& path : existing)
        names << QDir::toNativeSeparators(path);
    // One existing path gives the singular sentence; two are joined with " a " in the plural one.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Uložit protokol"),
        existing.size() == 1 ? QString(u"Soubor " + names.front() + u" už existuje. Nahradit ho?")
                             : u"Soubory " + names.join(u" a ") + u" už existují. Nahradit je?",
        QMessageBox::NoButton, parent);
    QPushButton* replace = question.addButton(QStringLiteral("Nahradit"), QMessageBox::AcceptRole);
    // Zrušit is the default button, so pressing Enter replaces nothing.
    question.setDefaultButton(
        question.addButton(QStringLiteral("Zrušit"), QMessageBox::RejectRole));
    question.exec();
    // Any answer but Nahradit, including closing the box, counts as no.
    return question.clickedButton() == replace;
}

} // namespace

CalibrationWindow::CalibrationWindow(
    MeasurementRecord& record, const QLocale& locale, WindowClock clock)
    : m_record(record)
    , m_locale(CzechLocale())
    , m_csvConvention(CsvConventionOf(locale))
    , m_clock(std::move(clock))
    , m_askFile(&ProtocolFileAsked)
    , m_askReplace(&ReplaceAsked)
{
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(QStringLiteral("Kalibrace konstanty"));
    setLocale(m_locale);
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
    // A change to the volume refreshes the result; ShowResult also runs ShowSeries.
    connect(m_volume, &QLineEdit::textChanged, this, &CalibrationWindow::ShowResult);
    connect(m_add, &QPushButton::clicked, this, &CalibrationWindow::AddToSeries);
    connect(m_remove, &QPushButton::clicked, this, &CalibrationWindow::RemoveRun);
    connect(m_saveProtocol, &QPushButton::clicked, this, &CalibrationWindow::SaveProtocolAsked);
    connect(m_runs, &QTableWidget::itemSelectionChanged, this, &CalibrationWindow::ShowSeries);
    connect(m_volumeUncertainty, &QLineEdit::textChanged, this, &CalibrationWindow::ShowSeries);
    connect(m_pointShare, &QSpinBox::valueChanged, this, &CalibrationWindow::ShowSeries);
    // While counting, the timer refreshes the pulse count and time every kLiveInterval; StartRun
    // starts it and StopRun stops it.
    connect(m_live, &QTimer::timeout, this, &CalibrationWindow::ShowRun);
    ShowRun();
}

void CalibrationWindow::BuildControls()
{
    // Two columns, the run and the protocol's fields on the left and the series on the right: a
    // window low enough to sit below the main window, where the screen has its room.
    auto* window = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    window->addLayout(columns, 1);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout);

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
    // "± 1,6 %, delší běh zpřesní" may take two lines in the column beside the series.
    m_uncertainty->setWordWrap(true);
    m_uncertainty->setMinimumHeight(2 * m_uncertainty->fontMetrics().lineSpacing());
    QFont bold = m_constant->font();
    bold.setBold(true);
    m_constant->setFont(bold);
    m_volume = Named<QLineEdit>("Volume");
    m_volume->setAccessibleName(QStringLiteral("Proteklý objem v litrech"));
    // Room for a volume typed to the millilitre.
    m_volume->setMinimumWidth(m_volume->fontMetrics().horizontalAdvance(u"0"_s.repeated(12)));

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

    BuildSeriesControls(layout, columns);
    // Across the window: it names the protocol's files, whose paths may be long.
    window->addWidget(m_seriesStatus);

    // The tab order follows the steps of a run: start, stop, type the volume, add to the series,
    // apply.
    setTabOrder(m_start, m_stop);
    setTabOrder(m_stop, m_volume);
    setTabOrder(m_volume, m_add);
    setTabOrder(m_add, m_apply);
    m_start->setFocus();
}

void CalibrationWindow::BuildSeriesControls(QVBoxLayout* left, QHBoxLayout* columns)
{
    auto* group = new QGroupBox(QStringLiteral("Série běhů"));
    auto* series = new QVBoxLayout(group);
    auto* buttons = new QHBoxLayout;
    m_add = Named<QPushButton>("AddToSeries", QStringLiteral("Přidat do série"));
    m_add->setToolTip(QStringLiteral("Přidá skončený běh s jeho objemem do série."));
    m_remove = Named<QPushButton>("RemoveRun", QStringLiteral("Odebrat běh"));
    m_remove->setToolTip(QStringLiteral("Odebere ze série běh vybraný v tabulce."));
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    series->addLayout(buttons);

    m_runs = Table("SeriesRuns", QStringLiteral("Běhy série"),
        { QStringLiteral("Začátek"), QStringLiteral("Konec"), QStringLiteral("Frekvence\n(Hz)"),
            QStringLiteral("Průtok"), QStringLiteral("Impulsy"), QStringLiteral("Objem (l)"),
            QStringLiteral("Konstanta"), QStringLiteral("Odchylka\nod průměru"),
            QStringLiteral("Bod"), QStringLiteral("Poznámka") },
        5);
    series->addWidget(m_runs, 2);
    m_points = Table("SeriesPoints", QStringLiteral("Body série"),
        { QStringLiteral("Bod"), QStringLiteral("Průtok"), QStringLiteral("Běhů"),
            QStringLiteral("Konstanta"), QStringLiteral("Směrodatná\nodchylka"),
            QStringLiteral("Opakovatelnost") },
        3);
    series->addWidget(m_points, 1);
    m_seriesFigures = Named<QLabel>("SeriesFigures");
    m_seriesFigures->setWordWrap(true);
    m_seriesFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_seriesFigures->setAccessibleDescription(QStringLiteral("Výsledky série"));
    series->addWidget(m_seriesFigures);
    columns->addWidget(group, 1);

    auto* protocolGroup = new QGroupBox(QStringLiteral("Výpočet a protokol série"));
    auto* protocolBox = new QVBoxLayout(protocolGroup);
    auto* form = new QFormLayout;
    const auto row = [form](const QString& title, QWidget* field, const QString& spoken) {
        auto* label = new QLabel(title);
        label->setBuddy(field);
        field->setAccessibleName(spoken);
        form->addRow(label, field);
    };
    // Starts at the default share given in percent, in the shortest form that reads back to the
    // same number.
    m_volumeUncertainty = Named<QLineEdit>("VolumeUncertainty",
        m_locale.toString(kDefaultVolumeUncertainty * 100, 'f', QLocale::FloatingPointShortest));
    row(QStringLiteral("Nejistota objemu (%):"), m_volumeUncertainty,
        QStringLiteral("Standardní nejistota referenčního objemu v procentech"));
    m_pointShare = Named<QSpinBox>("PointShare");
    // A range of 1 to 50 %; every reader divides the value by 100.
    m_pointShare->setRange(1, 50);
    m_pointShare->setValue(int(kDefaultPointShare * 100));
    m_pointShare->setSuffix(QStringLiteral(" %"));
    m_pointShare->setToolTip(QStringLiteral(
        "Běhy, jejichž průtok je o méně než tolik vyšší než průtok nejpomalejšího běhu bodu, "
        "patří do jednoho bodu."));
    row(QStringLiteral("Šíře bodu průtoku:"), m_pointShare,
        QStringLiteral("Šíře bodu průtoku v procentech"));
    m_meter = Named<QLineEdit>("Meter");
    // Because the length is capped at kProtocolFieldLength, and trimming and simplifying only
    // shorten, the protocol never has to cut a text typed here.
    m_meter->setMaxLength(kProtocolFieldLength);
    row(QStringLiteral("Měřidlo:"), m_meter, QStringLiteral("Měřidlo"));
    m_place = Named<QLineEdit>("Place");
    m_place->setMaxLength(kProtocolFieldLength);
    row(QStringLiteral("Místo:"), m_place, QStringLiteral("Místo kalibrace"));
    m_operator = Named<QLineEdit>("Operator");
    m_operator->setMaxLength(kProtocolFieldLength);
    for (QLineEdit* text : { m_meter, m_place, m_operator })
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(u"0"_s.repeated(12)));
    row(QStringLiteral("Kalibroval:"), m_operator, QStringLiteral("Kalibroval"));
    protocolBox->addLayout(form);

    auto* saveRow = new QHBoxLayout;
    m_saveProtocol = Named<QPushButton>("SaveProtocol", QStringLiteral("Uložit protokol…"));
    m_saveProtocol->setToolTip(
        QStringLiteral("Uloží kalibrační protokol jako PDF a vedle něj běhy jako CSV."));
    saveRow->addStretch();
    saveRow->addWidget(m_saveProtocol);
    protocolBox->addLayout(saveRow);
    m_seriesStatus = Named<QLabel>("SeriesStatus");
    m_seriesStatus->setWordWrap(true);
    m_seriesStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(protocolGroup);
    left->addStretch();
}

void CalibrationWindow::SetConstantTyper(std::function<void(const QString&)> type)
{
    m_type = std::move(type);
}

std::optional<std::pair<MonotonicTime, MonotonicTime>> CalibrationWindow::CountedStretch() const
{
    // No stretch until the first Start. After that, the stretch runs from the start time for the
    // run's length measured at now.
    if (m_run.CurrentState() == CalibrationRun::State::NotStarted)
        return std::nullopt;
    const MonotonicTime start = m_run.StartTime();
    return std::pair { start, start + m_run.Length(m_clock()) };
}

void CalibrationWindow::showEvent(QShowEvent* event)
{
    // stretchChanged is emitted on show and on hide, as well as on start and stop.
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
    // Adds nothing when the record has no reading yet.
    if (const auto& newest = m_record.NewestReading())
        m_run.AddReading(newest->time, newest->frequency);
}

void CalibrationWindow::StartRun()
{
    // Each press starts again from zero. Clearing m_applied and m_addedRun lets the new run be
    // added and its constant applied in turn.
    m_run.Start(m_clock());
    m_applied.clear();
    m_addedRun.reset();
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
    // Without a typer given through SetConstantTyper, nothing is typed.
    if (!m_type)
        return;
    // With runs in the series, the series constant is applied. Only an empty series lets the
    // current run's result stand in, and nothing is typed when neither gives a constant.
    std::optional<double> constant = Figures().constant;
    if (m_series.empty()) {
        const auto result = CalibrationResultOf(
            m_run, VolumeFromText(m_volume->text(), m_locale), m_record.Unit());
        if (result)
            constant = result->constant;
    }
    if (!constant)
        return;
    // m_applied keeps the exact text typed, so ShowResult can tell the user that this constant is
    // the one in the field.
    const QString text = ConstantText(*constant);
    m_type(text);
    m_applied = text;
    ShowResult();
}

SeriesFigures CalibrationWindow::Figures() const
{
    // An unreadable uncertainty falls back to the default here, so the tables still show figures;
    // saving a protocol waits for a readable one.
    return FiguresOf(m_series, m_record.Unit(),
        VolumeUncertainty().value_or(kDefaultVolumeUncertainty), m_pointShare->value() / 100.0);
}

std::optional<double> CalibrationWindow::VolumeUncertainty() const
{
    const std::optional<double> percent = VolumeFromText(m_volumeUncertainty->text(), m_locale);
    // The negated comparisons also refuse NaN. The accepted range is 0 ≤ percent < 100, and the
    // result is a share: 0.1 % gives 0.001.
    if (!percent || !(*percent >= 0) || !(*percent < 100))
        return std::nullopt;
    return *percent / 100;
}

void CalibrationWindow::AddToSeries()
{
    // The wall clock at the stop: now, less what passed on the steady clock since.
    const MonotonicTime now = m_clock();
    // On the steady clock, the stop lies at the start plus the length at now; the difference is
    // how long ago the run stopped. Stopped 30 s ago, the wall time of the stop is now less 30 000
    // ms.
    const MonotonicTime sinceStop = now - (m_run.StartTime() + m_run.Length(now));
    const QDateTime stopWall = QDateTime::currentDateTime().addMSecs(
        -std::chrono::duration_cast<std::chrono::milliseconds>(sinceStop).count());
    const auto run = SeriesRunOf(m_run, VolumeFromText(m_volume->text(), m_locale), stopWall);
    // Adds nothing when the run gives no series run, or when this run was already added; only
    // StartRun or removing that run clears m_addedRun.
    if (!run || m_addedRun)
        return;
    m_series.push_back(*run);
    // The index of the current run in the series; RemoveRun keeps it in step.
    m_addedRun = m_series.size() - 1;
    ShowResult();
}

void CalibrationWindow::RemoveRun()
{
    const int row = m_runs->currentRow();
    // currentRow can stay set with no selection, so a selected item is required as well.
    if (row < 0 || row >= int(m_series.size()) || m_runs->selectedItems().isEmpty())
        return;
    m_series.erase(m_series.begin() + row);
    {
        // A second press removes nothing more until another run is chosen; and the rows that
        // go next would otherwise change the selection, whose signal comes back to them.
        const QSignalBlocker quiet(m_runs);
        m_runs->setCurrentCell(-1, -1);
        m_runs->clearSelection();
    }
    const auto removed = std::size_t(row);
    // Keeps m_addedRun on the same run. With the added run at index 3, removing row 1 moves it to
    // 2. Removing the added run itself lets the current run be added again.
    if (m_addedRun && *m_addedRun == removed)
        m_addedRun.reset();
    else if (m_addedRun && *m_addedRun > removed)
        --*m_addedRun;
    // The series has changed, so the constant typed earlier is no longer reported as applied.
    m_applied.clear();
    ShowResult();
}

void CalibrationWindow::SetProtocolFileAsker(FileAsker ask)
{
    m_askFile = std::move(ask);
}

void CalibrationWindow::SetReplaceAsker(ReplaceAsker ask)
{
    m_askReplace = std::move(ask);
}

void CalibrationWindow::SaveProtocolAsked()
{
    // m_askFile defaults to ProtocolFileAsked and m_askReplace to ReplaceAsked;
    // SetProtocolFileAsker and SetReplaceAsker put others in their place.
    const QString path = m_askFile(this);
    if (path.isEmpty())
        return;
    const QString csvPath = ProtocolCsvPath(path);
    // Refusals are checked before the question about replacing, so no question is asked for a save
    // that would be refused anyway.
    if (const auto refusal = ProtocolRefusal(path, csvPath)) {
        m_seriesStatus->setText(*refusal);
        return;
    }
    QStringList existing;
    for (const QString& file : { path, csvPath }) {
        if (QFileInfo::exists(file))
            existing << file;
    }
    // A PDF and a CSV that both exist are asked about in one question.
    if (!existing.isEmpty() && !m_askReplace(this, existing)) {
        m_seriesStatus->setText(
            QStringLiteral("Protokol nebyl uložen, žádný soubor se nenahradil."));
        return;
    }
    SaveProtocol(path);
}

std::optional<QString> CalibrationWindow::ProtocolRefusal(
    const QString& pdfPath, const QString& csvPath) const
{
    for (const QString& path : { pdfPath, csvPath }) {
        const QString shown = QDir::toNativeSeparators(path);
        // Either would leave the other half of the protocol alone on the disk.
        if (QFileInfo(path).isDir())
            return u"Protokol nebyl uložen, PDF ani CSV: " + shown + u" je složka.";
        if (HeldByARecording(path))
            return u"Protokol nebyl uložen, PDF ani CSV: do " + shown
                + u" se nahrává, zvolte jiný název.";
    }
    return std::nullopt;
}

bool CalibrationWindow::SaveProtocol(const QString& pdfPath)
{
    // The same conditions that enable the save button: a non-empty series and a readable
    // uncertainty.
    if (m_series.empty() || !VolumeUncertainty())
        return false;
    const QString csvPath = ProtocolCsvPath(pdfPath);
    if (const auto refusal = ProtocolRefusal(pdfPath, csvPath)) {
        m_seriesStatus->setText(*refusal);
        return false;
    }
    CalibrationProtocol protocol;
    protocol.meter = m_meter->text().trimmed();
    protocol.place = m_place->text().trimmed();
    protocol.operatorName = m_operator->text().trimmed();
    protocol.written = QDateTime::currentDateTime();
    protocol.volumeUncertainty = *VolumeUncertainty();
    protocol.pointShare = m_pointShare->value() / 100.0;
    protocol.unit = m_record.Unit();
    protocol.runs = m_series;
    protocol.figures = Figures();
    const QString pdfShown = QDir::toNativeSeparators(pdfPath);
    const QString csvShown = QDir::toNativeSeparators(csvPath);
    // The PDF is written first. If it fails, the CSV is not tried, so neither file changes. If the
    // CSV fails afterwards, the PDF stays and the status says so.
    if (!WriteProtocolPdf(pdfPath, protocol)) {
        m_seriesStatus->setText(
            u"Protokol nebyl uložen, PDF ani CSV: do " + pdfShown + u" nelze zapisovat.");
        return false;
    }
    if (!WriteProtocolCsv(csvPath, m_series, m_record.Unit(), m_csvConvention)) {
        m_seriesStatus->setText(u"Protokol nebyl uložen celý: PDF je uloženo do " + pdfShown
            + u", CSV ne, do " + csvShown + u" nelze zapisovat.");
        return false;
    }
    m_seriesStatus->setText(u"Protokol je uložen: " + pdfShown + u" a " + csvShown + u'.');
    return true;
}

QString CalibrationWindow::Number(double value, int decimals) const
{
    // Rounds first and then writes the shortest form, so trailing zeros drop: 12.34 at 4 decimals
    // shows as "12,34".
    return m_locale.toString(RoundToPlaces(value, decimals), 'f', QLocale::FloatingPointShortest);
}

void CalibrationWindow::ShowRun()
{
    const bool started = m_run.CurrentState() != CalibrationRun::State::NotStarted;
    m_stop->setEnabled(m_run.Counting());
    m_pulses->setText(started ? Number(m_run.Pulses(), 1) : kNone);
    // The length is read even before a start, but it is shown only once the run has started.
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
    const SeriesFigures figures = Figures();
    // With an empty series, Apply would type the run's constant; otherwise it types the series
    // constant. The button is enabled only when that text reads as a number above 0.
    m_apply->setEnabled(m_series.empty()
            ? result && LeadingNumber(ConstantText(result->constant)) > 0
            : figures.constant && LeadingNumber(ConstantText(*figures.constant)) > 0);
    // One add per run: enabled only for a result not yet in the series.
    m_add->setEnabled(result && !m_addedRun);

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
        // The checks go in order, and the first that holds sets the message; an unreadable volume
        // or one outside the limits comes before any use of the constant.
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
        else if (!(LeadingNumber(ConstantText(result->constant)) > 0))
            status = QStringLiteral("Konstanta vychází na 0; zkontrolujte objem.");
        else if (m_series.empty() && ConstantText(result->constant) == m_applied)
            status = u"Konstanta " + m_applied + u" je zapsána v poli ZADEJ KONSTANTU.";
        else if (m_addedRun)
            status = QStringLiteral("Běh je přidán do série.");
        else
            status = QStringLiteral("Konstantu lze použít.");
        break;
    }
    m_status->setText(status);
    ShowSeries();
}

void CalibrationWindow::ShowSeries()
{
    const FlowUnit unit = m_record.Unit();
    const SeriesFigures figures = Figures();
    // Long titles take two lines, so that the tables fit a window beside the main one.
    const QString flowTitle = u"Průtok\n(" + FlowUnitText(unit) + u')';
    const QString constantTitle = u"Konstanta\npro " + FlowUnitText(unit);
    m_runs->horizontalHeaderItem(3)->setText(flowTitle);
    m_runs->horizontalHeaderItem(6)->setText(constantTitle);
    m_points->horizontalHeaderItem(1)->setText(flowTitle);
    m_points->horizontalHeaderItem(3)->setText(constantTitle);

    // The row chosen before the rewrite is chosen again if it still exists.
    const int selected = m_runs->currentRow();
    m_runs->setRowCount(int(m_series.size()));
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        const SeriesRun& run = m_series[i];
        const double constant = run.Constant(unit);
        SetRow(m_runs, int(i),
            { m_locale.toString(run.start.time(), u"HH:mm:ss"),
                m_locale.toString(run.end.time(), u"HH:mm:ss"), Number(run.MeanFrequency(), 3),
                Number(run.MeanFlow(unit), 4), Number(run.pulses, 1), Number(run.volumeLitres, 6),
                ConstantText(constant),
                PercentText((constant - *figures.constant) / *figures.constant, m_locale, 2),
                QString::number(figures.pointOfRun[i] + 1), RunMarkText(run) });
    }
    if (selected >= 0 && selected < m_runs->rowCount())
        m_runs->setCurrentCell(selected, 0);
    m_remove->setEnabled(!m_runs->selectedItems().isEmpty());

    m_points->setRowCount(int(figures.points.size()));
    for (std::size_t i = 0; i < figures.points.size(); ++i) {
        const SeriesPoint& point = figures.points[i];
        SetRow(m_points, int(i),
            { QString::number(i + 1), Number(point.meanFlow, 4), QString::number(point.runs.size()),
                ConstantText(point.constant),
                point.deviation ? ConstantText(*point.deviation) : QStringLiteral("neznámá"),
                PercentText(point.repeatability, m_locale) });
    }
    // Widths are fitted to sample texts of the widest expected cells, not to the current data, so
    // the columns keep their width as values change.
    FitColumns(m_runs,
        { u"00:00:00"_s, u"00:00:00"_s, Number(9999.999, 3), Number(9999.9999, 4),
            Number(999999.9, 1), Number(9999.999999, 6), u"99.99999"_s,
            PercentText(-0.9999, m_locale, 2), u"99"_s,
            RunMarkText(SeriesRun { {}, {}, 1, 1, 1 }) });
    FitColumns(m_points,
        { u"99"_s, Number(9999.9999, 4), u"99"_s, u"99.99999"_s, u"99.99999"_s,
            PercentText(0.99999, m_locale) });

    QString text;
    if (figures.constant) {
        text = u"Konstanta série: " + ConstantText(*figures.constant) + u"\nLinearita: "
            + PercentText(figures.linearity, m_locale) + u"\nRozšířená nejistota (k = 2): "
            + (figures.expandedUncertainty
                    ? QString(u"± " + PercentText(figures.expandedUncertainty, m_locale) + u" (± "
                        + ConstantText(*figures.expandedUncertainty * *figures.constant) + u')')
                    : QStringLiteral("neznámá, žádný bod nemá dva běhy"));
    } else {
        text = QStringLiteral("Série je prázdná.");
    }
    m_seriesFigures->setText(text);
    // A protocol states the uncertainty typed, so it waits for one that reads.
    const QString unreadable = QStringLiteral(
        "Nejistota objemu musí být číslo od 0 do 100 %; do té doby se počítá s 0,1 %.");
    // Saving needs a non-empty series and a readable uncertainty.
    m_saveProtocol->setEnabled(!m_series.empty() && VolumeUncertainty());
    // Only the uncertainty's own message is cleared, so the outcome of a save or a refusal stays
    // shown.
    if (!VolumeUncertainty())
        m_seriesStatus->setText(unreadable);
    else if (m_seriesStatus->text() == unreadable)
        m_seriesStatus->clear();
}

} // namespace hydravelon
