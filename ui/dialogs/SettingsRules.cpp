/*
 * Implements the widget-free settings rules: precision to and from the decimals field, line breaks
 * of the procedure text between the stored CR LF form and the editor's LF form, the chart-axis
 * normalisation, and the tab bookkeeping of the chart-line dialog.
 */
#include "ui/dialogs/SettingsRules.h"

PrecisionChoice PrecisionFromDecimals(int decimals) {
    // For example, 5 gives {true, 1}, 2 gives {false, 2}, and -3 gives {false, 0}. Going back,
    // {true, 1} gives 5, so a stored 4 is saved again as 5.
    if (decimals > 3)
        return {true, 1};
    return {false, decimals < 0 ? 0 : decimals};
}

int DecimalsFromPrecision(const PrecisionChoice& choice) {
    return choice.HalfDegree ? kHalfDegreeDecimals : choice.Field;
}

namespace {

// The text with every break as LF.
std::string WithLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += '\n';
            // A CR followed by LF counts as one break: "a\r\nb" gives "a\nb", but "a\r\rb" gives
            // two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string ProcedureToEditor(std::string_view text) {
    std::string out = WithLf(text);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string ProcedureFromEditor(std::string_view editorText) {
    const std::string lf = WithLf(editorText);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16 + 2);
    for (const char c : lf) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    // For example, "x\ny" becomes "x\r\ny\r\n".
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

AxisState NormalizedAxis(double min, double max) {
    if (min > max)
        min = max;
    return {min, max, min == 0.0 && max == 0.0};
}

AxisState AxisForAutoBox(bool checked) {
    return checked ? AxisState{0.0, 0.0, true} : AxisState{-1.0, 1.0, false};
}

void SeriesTabs::StoreShown(const SeriesParam& controls) {
    SeriesParam& entry = m_series.at(size_t(m_shown));
    entry = controls;
    // The controls are copied first, then only the point style is clamped.
    if (entry.PointStyle < 0 || entry.PointStyle >= kPointStyleCount)
        entry.PointStyle = -1;
}

const SeriesParam& SeriesTabs::Choose(int tab) {
    m_shown = tab;
    return m_series.at(size_t(tab));
}
