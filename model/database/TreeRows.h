#pragma once

#include "model/database/ArchiveRows.h"
#include "model/database/RowProgress.h"
#include "model/tree/TSiloBin.h"

#include <span>
#include <string_view>

// The archive of the object tree as rows of a database table, one row per archive point.
// Export and import run in a worker thread; after every row the worker makes the progress step,
// which ends the work with EAbort("Прервано") once the operator has closed the progress window.

// Appends the rows of every archive point, silo body by cable by sensor by point. A row the
// database refuses is left out with an error line; the export goes on. The model is only read
// (each sensor's points are copied under the read lock, the lock is not held over the database).
void SaveToDataSet(const TSiloBin& siloBin, ArchiveRowWriter& writer, RowProgress& progress);
void SaveToDataSet(const TDev& dev, ArchiveRowWriter& writer, RowProgress& progress);
void SaveToDataSet(const TTIT& tit, ArchiveRowWriter& writer, RowProgress& progress);

// Replaces each sensor's archive with its rows (any order in the table; the archive ends sorted
// and averaged over rules.AvgPeriod). A sensor without rows ends with an empty archive. Stopped or
// failed inside a sensor, that sensor keeps the rows read so far, sorted and averaged; sensors not
// reached keep what they held.
// The silo body reads all its rows with one query and hands them out; the cable and the sensor
// each query their own rows.
void LoadFromDataSet(TSiloBin& siloBin, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules);
void LoadFromDataSet(TDev& dev, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules);
void LoadFromDataSet(TTIT& tit, ArchiveRowReader& reader, RowProgress& progress,
                     const ReadingRules& rules);

// The export and import of the whole archive, for the worker thread: open the connection in the
// calling thread, go through the silo bodies in order, close it again. The rows posted before an
// abort or an error stay in the table. Errors: EDatabaseError (no connection, no table, no
// answer within the time-outs), EAbort. The import's `rules` are the worker's copy, taken when
// it was created. A statement watchdog (StatementCancel.h) bounds every wait on the server by
// timeouts.commandTimeout and, once the operator has stopped the work, cancels the statement
// that keeps the worker from its next row.
// The import counts the table's rows first and tells the progress (RowProgress::SetTotal).
// It is staged: one pass over the whole table gathers the rows of the configured
// sensors apart from the model, a progress step per row read, and only then does each sensor in
// turn get its rows (one progress step per row). A database error or a stop during that pass leaves
// the model as it was; a stop later leaves the split that LoadFromDataSet describes, except that
// no sensor changes once the model is handed back (RowProgress::ChangeModel).
// A stop that comes while a PostgreSQL connection is made cuts it; on the other databases it
// ends the work once the connection is made, before any row.
// An export given up (RowProgress::GiveUp) rolls back the rows not yet committed instead of
// posting them.
// The silo bodies must outlive the call: a caller that may leave a worker behind holds them.
void ExportArchive(std::span<TSiloBin* const> siloBins, std::string_view connection,
                   std::string_view table, RowProgress& progress, const DbTimeouts& timeouts = {});
void ImportArchive(std::span<TSiloBin* const> siloBins, std::string_view connection,
                   std::string_view table, RowProgress& progress, const ReadingRules& rules,
                   const DbTimeouts& timeouts = {});
