// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window "Kalibrace konstanty": a calibration run over the readings of the measurement
// record, which finds the meter's constant from a volume that flowed. An event flows like this:
// a reading the main window adds to the record makes it signal readingAdded(), which feeds the
// newest reading into the run; "Začít" and "Skončit" start and stop the run at the clock's now,
// and a timer shows the time while it counts; the record's interrupted() (a stop, a fresh start,
// the device lost) breaks a run that counts. The volume typed and the record's flow unit
// give the result, computed in the record library; "Použít konstantu" hands the constant's text
// to the typer, which types it into the main window's constant box. stretchChanged() tells the
// record window to shade the run on its plot.
//
// A stopped run with its volume joins the series with "Přidat do série"; the series' figures are
// computed in the record library and shown in its tables, and with a series "Použít konstantu"
// types the series' constant. "Uložit protokol…" writes the series as a PDF protocol with a CSV
// file beside it.

#include "calibration_run.h"
#include "calibration_series.h"
#include "csv_format.h"
#include "window_clock.h"

#include <QLocale>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace hydravelon
{

class MeasurementRecord;

class CalibrationWindow final : public QWidget
{
    Q_OBJECT
public:
    // A window of its own; the caller keeps it and `record` alive. It shows its numbers in
    // Czech forms, as its texts are Czech, whatever `locale`; the protocol's CSV takes the
    // recordings' conventions for `locale`.
    explicit CalibrationWindow(MeasurementRecord& record, const QLocale& locale = QLocale::system(),
        WindowClock clock = &SteadyNow);

    // What "Použít konstantu" does with the constant's text.
    void SetConstantTyper(std::function<void(const QString&)> type);

    const CalibrationRun& Run() const { return m_run; }
    const std::vector<SeriesRun>& Series() const { return m_series; }
    SeriesFigures Figures() const;
    // The stretch the run covers, from its start to its stop, or to now while it counts; empty
    // before the first start.
    std::optional<std::pair<MonotonicTime, MonotonicTime>> CountedStretch() const;

    static constexpr std::chrono::milliseconds kLiveInterval { 200 };

    // What "Uložit protokol…" asks for the file with; the tests answer in its place.
    using FileAsker = std::function<QString(QWidget* parent)>;
    void SetProtocolFileAsker(FileAsker ask);
    // What it asks before it replaces files that are there, the CSV beside the PDF included:
    // true to replace them all.
    using ReplaceAsker = std::function<bool(QWidget* parent, const QStringList& existing)>;
    void SetReplaceAsker(ReplaceAsker ask);
    // Writes the protocol to `pdfPath` and the CSV beside it, without asking; false, with the
    // status saying what was saved and what not, when either cannot be written. It writes
    // neither into a folder or into a file a recording holds.
    bool SaveProtocol(const QString& pdfPath);

Q_SIGNALS:
    // The run started or stopped, or the window was shown or hidden.
    void stretchChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void BuildSeriesControls(QVBoxLayout* left, QHBoxLayout* columns);
    void TakeNewestReading();
    void StartRun();
    void StopRun();
    void Apply();
    void ShowRun();
    void ShowResult();
    void AddToSeries();
    void RemoveRun();
    void SaveProtocolAsked();
    // Why the protocol may not go to these files, nothing when it may.
    std::optional<QString> ProtocolRefusal(const QString& pdfPath, const QString& csvPath) const;
    void ShowSeries();
    std::optional<double> VolumeUncertainty() const;
    QString Number(double value, int decimals) const;

    MeasurementRecord& m_record;
    QLocale m_locale; // Czech, for the numbers shown and typed
    CsvConvention m_csvConvention;
    WindowClock m_clock; // the steady clock the readings are stamped with
    CalibrationRun m_run;
    std::function<void(const QString&)> m_type;
    QString m_applied; // the constant last typed for this run
    std::vector<SeriesRun> m_series;
    // Where the stopped run is in the series; removing it lets it be added again, with its
    // volume corrected.
    std::optional<std::size_t> m_addedRun;
    FileAsker m_askFile;
    ReplaceAsker m_askReplace;

    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_pulses = nullptr;
    QLabel* m_time = nullptr;
    QLineEdit* m_volume = nullptr;
    QLabel* m_perLitre = nullptr;
    QLabel* m_constantTitle = nullptr;
    QLabel* m_constant = nullptr;
    QLabel* m_uncertainty = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QTableWidget* m_runs = nullptr;
    QTableWidget* m_points = nullptr;
    QLabel* m_seriesFigures = nullptr;
    QLineEdit* m_volumeUncertainty = nullptr;
    QSpinBox* m_pointShare = nullptr;
    QLineEdit* m_meter = nullptr;
    QLineEdit* m_place = nullptr;
    QLineEdit* m_operator = nullptr;
    QPushButton* m_saveProtocol = nullptr;
    QLabel* m_seriesStatus = nullptr;
    QTimer* m_live = nullptr;
};

} // namespace hydravelon
