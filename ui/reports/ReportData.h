#pragma once

#include "model/Parameters.h"
#include "model/base/DateTime.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class SiloBinTree;

inline constexpr int kReportSensors = 6; // temperature columns TD1..TD6, sensor index 0..5

// One row of the report table: one installed cable at the chosen poll time.
struct ReportRow {
    QString No;    // silo body, local block, cable, each from 1: "%.2d%.2d%.2d" ("010312")
    QString SilNo; // the silo number's text, at most 10 characters
    std::array<std::optional<double>, kReportSensors> TD; // °C; empty when no value is shown
    int SilNoInt = -1; // SilNo as an integer, -1 when it is not one
    std::array<std::optional<bool>, kReportSensors> Alarm; // rate alarm; empty with its TD
};

// Which report: the errors-only report keeps only cables with a value above Tmax; a range (TMin
// or TMax not 0, whole degrees) shows only values with TMin <= value <= TMax.
struct ReportFilter {
    bool ErrorsOnly = false;
    int TMin = 0;
    int TMax = 0;
    bool HasRange() const { return TMin != 0 || TMax != 0; }
};

// The settings a build reads.
struct ReportRules {
    int Tmax = 0;               // °C
    bool UseCheckSpeed = false; // rate alarms in the report
    double CheckSpeed = 0.0;    // °C per day
    bool SortBySilo = false;    // by SilNo, else by No

    static ReportRules From(const Parameters& params, bool sortBySilo);
};

// The report table: the rows of the last build until the next build empties it.
class ReportTable {
public:
    // Empties the table and adds one row per installed cable of every silo body with a value
    // at `time` (the averaged point within 1e-6 day) that passes the filter, sorted without
    // regard to letter case. Reads the tree under the model's read lock. A rate trace that
    // cannot be written costs one error line per build; the rates stand.
    void Fill(const SiloBinTree& tree, TDateTime time, const ReportFilter& filter,
              const ReportRules& rules);
    void Clear() { m_rows.clear(); }
    const std::vector<ReportRow>& Rows() const { return m_rows; }

private:
    std::vector<ReportRow> m_rows;
};

// The text and fill of one temperature cell.
struct ReportCell {
    QString Text;
    std::optional<QColor> Fill; // none: no fill
};

// What the cells are coloured by.
struct ReportCellRules {
    bool ColorPrint = false;
    int Decimals = 0;
    int Tmax = 0;
    int CheckT1 = 0, CheckT2 = 0, CheckT3 = 0; // 0: not used
    bool UseCheckSpeed = false;
    TColor ColorMaxT = 0, ColorCheckT1 = 0, ColorCheckT2 = 0, ColorCheckT3 = 0;
    TColor ColorX = 0, ColorKz = 0, ColorSpeed = 0;
    QColor WindowColor = Qt::white; // the fill of an ordinary value

    static ReportCellRules From(const Parameters& params, bool colorPrint);
};

// Temperature cell k (0..5) of a row.
ReportCell ReportCellOf(const ReportRow& row, int k, const ReportCellRules& rules);

// The header texts of one build.
struct ReportHeader {
    QString Time; // meTime
    QString Temp; // meTemp, shown only in a range report
    bool TempVisible = false;
    bool ErrorVisible = false; // meError
    QString Region, Area, City, Elevator;
};

ReportHeader MakeReportHeader(TDateTime reportTime, const ReportFilter& filter,
                              const ElevatorProperty& requisites);

// The lines of the rate-of-change scan at `time`: one per sensor of the tree whose rate is
// beyond checkSpeed either way. Trace failures as in ReportTable::Fill.
QStringList ChangeSpeedLines(const SiloBinTree& tree, TDateTime time, double checkSpeed);
