#pragma once

#include "model/base/KelvoError.h"
#include "ui/reports/ReportPages.h"

#include <QByteArray>
#include <QString>

// A prepared report as a file (".frp"): the pages exactly as laid out, so that opening it shows
// and prints the same pages without the data they were made from.
//
// Layout: the 8 bytes "KELVOFRP", a 32-bit version, then in QDataStream's Qt 6.0 encoding,
// little-endian: the title, the page size (two doubles, units of 1/96 inch), the page count and
// per page its box count and boxes (rectangle, family, point size, bold, colour, fill, frames,
// centring, line count and lines). Texts are a 32-bit byte count and UTF-8. Every count and length
// has a limit that the reader checks before it reads on.
class EReportFileError : public Exception {
public:
    using Exception::Exception;
};

QByteArray WritePreparedReport(const PreparedReport& report);
// EReportFileError for anything that is not a whole report of a known version.
PreparedReport ReadPreparedReport(const QByteArray& bytes);

// Written through a temporary file that replaces the old one only when complete.
void SavePreparedReport(const QString& fileName, const PreparedReport& report);
PreparedReport LoadPreparedReport(const QString& fileName);
