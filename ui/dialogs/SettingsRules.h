#pragma once

#include "model/Parameters.h"

#include <array>
#include <string>
#include <string_view>

// The rules of the settings dialogs that do not depend on a widget.

// Display precision: `Decimals` 0..3 is a count of decimals, 4 or more means steps of half a
// degree, which the dialog shows as its check box and always stores as 5.
struct PrecisionChoice {
    bool HalfDegree = false;
    int Field = 0; // the decimals field, 0..3; 1 while the half-degree box is set
};
PrecisionChoice PrecisionFromDecimals(int decimals);
int DecimalsFromPrecision(const PrecisionChoice& choice);
constexpr int kHalfDegreeDecimals = 5;

// The calculation procedure as the editor shows it: any break (CR LF, CR, LF) becomes LF, and a
// break at the very end is dropped, since a last line needs no empty line after it.
std::string ProcedureToEditor(std::string_view text);
// The editor's text as `ProcedureText` keeps it: every break becomes CR LF, and CR LF ends the
// last line unless the text is empty or already ends in a break. Loading and saving again
// therefore never lengthens the text.
std::string ProcedureFromEditor(std::string_view editorText);

// The temperature axis of the chart-line dialog: both ends 0 is the automatic axis.
struct AxisState {
    double Min = 0.0;
    double Max = 0.0;
    bool Auto = false; // the box "Автоматическая"; the fields are enabled exactly while it is clear
};
// A minimum above the maximum takes the maximum's value; the box is set exactly when both are 0.
AxisState NormalizedAxis(double min, double max);
// The box set gives 0 and 0, the box cleared -1 and 1.
AxisState AxisForAutoBox(bool checked);
constexpr int kPointStyleCount = 7;

// The working copy of the six chart lines and the tab shown. A tab bar reports a change only after
// it, so the dialog stores the controls into the remembered tab before it loads the new one.
class SeriesTabs {
public:
    explicit SeriesTabs(const std::array<SeriesParam, 6>& lines) : m_series(lines) {}

    int Shown() const { return m_shown; }
    const SeriesParam& Entry(int tab) const { return m_series.at(size_t(tab)); }
    const std::array<SeriesParam, 6>& Series() const { return m_series; }
    // Stores the controls' values into the shown tab. A point style outside 0..6 becomes -1.
    void StoreShown(const SeriesParam& controls);
    // The entry the controls show once `tab` is chosen.
    const SeriesParam& Choose(int tab);

private:
    std::array<SeriesParam, 6> m_series;
    int m_shown = 0;
};
