#pragma once

#include "model/base/DateTime.h"

#include <QDateTime>

// Day-count date-times and QDateTime, both in local wall-clock time.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);
