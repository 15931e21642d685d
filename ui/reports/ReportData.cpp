/*
 * Turns the averaged points at one poll time into report data. ReportTable::Fill walks every cable
 * under the model's read lock, keeps rows with at least one value passing the filter, and sorts
 * them. ReportCellOf then gives each value its text and fill, MakeReportHeader builds the header
 * texts, and ChangeSpeedLines lists sensors whose rate exceeds the limit. Each walk writes its
 * rate traces through its own TraceWriter.
 */
#include "ui/reports/ReportData.h"

#include "model/base/Format.h"
#include "model/log/Log.h"
#include "model/tree/ModelLock.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/Temperature.h"
#include "ui/Colors.h"
#include "ui/models/PollTimeList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kSilNoLength = 10;
const QColor kSilver(192, 192, 192);

// Writes the rate traces of one build. The first failed write becomes one error line; later
// traces of the same build are not tried again (they would fail the same way).
class TraceWriter {
public:
    void Write(const std::vector<std::string>& lines) {
        if (m_failed || lines.empty())
            return;
        try {
            WriteSpeedTrace(lines);
        } catch (const std::exception& e) {
            m_failed = true;
            PostLog(e.what(), lkError);
        }
    }

private:
    bool m_failed = false;
};

int SilNoAsInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // A silo number that is not a whole integer gives -1.
    return ok ? value : -1;
}

} // namespace

ReportRules ReportRules::From(const Parameters& params, bool sortBySilo) {
    return {params.Tmax, params.UseCheckSpeed, params.CheckSpeed, sortBySilo};
}

void ReportTable::Fill(const SiloBinTree& tree, TDateTime time, const ReportFilter& filter,
                       const ReportRules& rules) {
    m_rows.clear();
    TraceWriter traces;
    // The lock is held for the whole walk, including rate computations and trace writes.
    ModelReadGuard guard;
    for (const TSiloBin* bin : tree) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            const TDev& dev = bin->GetDev(d);
            const QString silNo = QString::fromStdString(SiloNoToStr(dev.SiloNo()));
            if (silNo == QLatin1String("0"))
                continue;
            ReportRow row;
            // Each part is padded to two digits; e.g. bin 3, block index 0, cable index 4 gives
            // "030105".
            row.No = QString::fromStdString(
                Format("%.2d%.2d%.2d", {bin->No(), dev.Block() + 1, dev.Cable() + 1}));
            // Cut to 10 characters before it is read as a number, so SilNoInt comes from the cut
            // text.
            row.SilNo = silNo.left(kSilNoLength);
            row.SilNoInt = SilNoAsInt(row.SilNo);
            bool hasValue = false;
            bool overTmax = false;
            for (int k = 0; k < dev.TITCount() && k < kReportSensors; ++k) {
                const TTIT& tit = *dev.GetTIT(k);
                const ArchPoint* point = FindPointAt(tit.Avg(), time);
                if (!point)
                    continue;
                const double v = point->Value;
                // Without a range every found value passes. With one, both bounds are inclusive:
                // TMin 0 and TMax 30 keep 30.0 and drop 30.1.
                if (!filter.HasRange() || (filter.TMin <= v && v <= filter.TMax)) {
                    row.TD[k] = v;
                    bool alarm = false;
                    if (rules.UseCheckSpeed) {
                        TTIT::RateWithTrace rate = tit.SpeedUnwritten(time);
                        traces.Write(rate.Trace);
                        alarm = std::fabs(rate.Rate) > rules.CheckSpeed;
                    }
                    row.Alarm[k] = alarm;
                    hasValue = true;
                }
                // Tested on every found value, filtered or not, so an errors-only report keeps a
                // row whose over-limit sensor lies outside the range, as long as another sensor
                // passes.
                if (v > rules.Tmax)
                    overTmax = true;
            }
            if (hasValue && (!filter.ErrorsOnly || overTmax))
                m_rows.push_back(std::move(row));
        }
    }
    // Stable, case-insensitive text order: equal keys keep walk order, and "10" sorts before "9"
    // because digits compare as characters.
    const auto key = rules.SortBySilo ? &ReportRow::SilNo : &ReportRow::No;
    std::stable_sort(m_rows.begin(), m_rows.end(), [key](const ReportRow& a, const ReportRow& b) {
        return (a.*key).compare(b.*key, Qt::CaseInsensitive) < 0;
    });
}

ReportCellRules ReportCellRules::From(const Parameters& params, bool colorPrint) {
    ReportCellRules rules;
    rules.ColorPrint = colorPrint;
    rules.Decimals = params.Decimals;
    rules.Tmax = params.Tmax;
    rules.CheckT1 = params.CheckT1;
    rules.CheckT2 = params.CheckT2;
    rules.CheckT3 = params.CheckT3;
    rules.UseCheckSpeed = params.UseCheckSpeed;
    rules.ColorMaxT = params.ColorMaxT;
    rules.ColorCheckT1 = params.ColorCheckT1;
    rules.ColorCheckT2 = params.ColorCheckT2;
    rules.ColorCheckT3 = params.ColorCheckT3;
    rules.ColorX = params.ColorX;
    rules.ColorKz = params.ColorKz;
    rules.ColorSpeed = params.ColorSpeed;
    return rules;
}

ReportCell ReportCellOf(const ReportRow& row, int k, const ReportCellRules& rules) {
    ReportCell cell;
    // Returns an empty cell, with no text and no fill, for a column out of range or without a
    // value.
    if (k < 0 || k >= kReportSensors || !row.TD[k])
        return cell;
    const double v = *row.TD[k];
    cell.Text = QString::fromStdString(TemperatureText(rules.Decimals, v));
    QColor fill;
    // The kNoData value and readings below kShortCircuitT or above kBreakT take their own colours
    // and skip every limit check.
    if (v == kNoData) {
        fill = kSilver;
    } else if (v < kShortCircuitT) {
        fill = ToQColor(rules.ColorKz);
    } else if (v > kBreakT) {
        fill = ToQColor(rules.ColorX);
    } else {
        fill = rules.WindowColor;
        const std::array<std::pair<int, TColor>, 3> setPoints{
            {{rules.CheckT1, rules.ColorCheckT1},
             {rules.CheckT2, rules.ColorCheckT2},
             {rules.CheckT3, rules.ColorCheckT3}}};
        // Later set points override earlier ones, and a limit of 0 or less is off. E.g. CheckT1
        // 20, CheckT2 30: v 25 gives ColorCheckT1, v 35 gives ColorCheckT2.
        for (const auto& [limit, color] : setPoints) {
            if (limit > 0 && v > limit)
                fill = ToQColor(color);
        }
        if (v > rules.Tmax)
            fill = ToQColor(rules.ColorMaxT);
        // A rate alarm outranks Tmax, which outranks the set points.
        if (rules.UseCheckSpeed && row.Alarm[k].value_or(false))
            fill = ToQColor(rules.ColorSpeed);
    }
    // Without colour printing the fill is computed but left unset.
    if (rules.ColorPrint)
        cell.Fill = fill;
    return cell;
}

ReportHeader MakeReportHeader(TDateTime reportTime, const ReportFilter& filter,
                              const ElevatorProperty& requisites) {
    ReportHeader header;
    header.Time = QString::fromStdString(
        FormatDateTime("\"Протокол температур на\" dd.mm.yy hh:nn:ss", reportTime));
    // The range line and the errors-only line show only when the filter uses them.
    header.TempVisible = filter.HasRange();
    if (header.TempVisible)
        header.Temp = QString::fromStdString(
            Format("Диапазон температур от %d° до %d°", {filter.TMin, filter.TMax}));
    header.ErrorVisible = filter.ErrorsOnly;
    header.Region = QStringLiteral("Район: ") + QString::fromStdString(requisites.District);
    header.Area = QStringLiteral("Область: ") + QString::fromStdString(requisites.Region);
    header.City = QStringLiteral("Город: ") + QString::fromStdString(requisites.City);
    header.Elevator = QStringLiteral("Элеватор: ") + QString::fromStdString(requisites.Elevator);
    return header;
}

QStringList ChangeSpeedLines(const SiloBinTree& tree, TDateTime time, double checkSpeed) {
    QStringList lines;
    TraceWriter traces;
    ModelReadGuard guard;
    for (const TSiloBin* bin : tree) {
        for (int d = 0; d < bin->DevCount(); ++d) {
            const TDev& dev = bin->GetDev(d);
            for (int k = 0; k < dev.TITCount(); ++k) {
                // Checks every sensor of every cable, with no kReportSensors cap and no
                // silo-number skip.
                TTIT::RateWithTrace rate = dev.GetTIT(k)->SpeedUnwritten(time);
                traces.Write(rate.Trace);
                // A rate exactly at the limit is not listed.
                if (std::fabs(rate.Rate) <= checkSpeed)
                    continue;
                // The period shown runs from four days before `time` to `time`.
                lines << QString::fromStdString(Format(
                    "Термоподвеска %d:%d датчик %d за период времени с %s по %s температура "
                    "изменилась на %.3f",
                    {dev.Block() + 1, dev.Cable() + 1, k, FormatDateTime("ddddd", time - 4.0),
                     FormatDateTime("ddddd", time), rate.Rate}));
            }
        }
    }
    return lines;
}
