#pragma once

// The value streams of the calibration and data files and the archive's database rows.
#include "model/stream/ArchiveDatabase.h"
#include "model/stream/ArchiveRows.h"
#include "model/stream/RowProgress.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TreeRows.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
