#pragma once

#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/TSiloBin.h"

class LeftOutPoints;

// The two value streams of the object tree, written and read on the main thread.
//
// Coefficient stream of a silo body (the body of "SiloBins.ini"): the cable count; per cable in
// Devs order its silo number (a variant), its sensor count and per sensor DT, K, R0 as extended
// floats.
//
// Archive stream of a silo body (the body of a data file): the cable count; per cable its sensor
// count and per sensor the point count and per point its date-time and its value as a double.
//
// Reading matches by position: cables and sensors beyond the stream's counts keep what they held,
// surplus ones in the stream are read and dropped. Counts from the stream are never trusted for
// a reservation beyond what the bytes left could hold: a damaged count runs into the end of the
// stream ("Stream read error").

void SaveCoeffs(const TSiloBin& siloBin, TypedWriter& writer);
void SaveCoeffs(const TDev& dev, TypedWriter& writer);
void LoadCoeffs(TSiloBin& siloBin, TypedReader& reader);
void LoadCoeffs(TDev& dev, TypedReader& reader);

void SaveArchive(const TSiloBin& siloBin, TypedWriter& writer);
void SaveArchive(const TDev& dev, TypedWriter& writer);
void SaveArchive(const TTIT& tit, TypedWriter& writer);
// A sensor read loses its previous points, current readings and averaged points and takes the
// stream's points, all of them (equal times are not merged), sorted and averaged over
// rules.AvgPeriod. When the read fails inside the sensor it still ends sorted and averaged, with
// the points read so far. A point whose time or value is not a finite number is left out, and
// counted in `leftOut` when one is given.
void LoadArchive(TSiloBin& siloBin, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut = nullptr);
void LoadArchive(TDev& dev, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut = nullptr);
void LoadArchive(TTIT& tit, TypedReader& reader, const ReadingRules& rules,
                 LeftOutPoints* leftOut = nullptr);
