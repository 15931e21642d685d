/*
 * Converts between day-count date-times and QDateTime through their calendar and clock fields, so
 * both sides stay in local wall-clock time to the millisecond.
 */
#include "model/DateTimeQt.h"

QDateTime ToQDateTime(TDateTime value) {
    DateParts d;
    TimeParts t;
    DecodeDateTime(value, d, t);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(t.hour, t.minute, t.second, t.msec),
                     Qt::LocalTime);
}

TDateTime FromQDateTime(const QDateTime& value) {
    QDate d = value.date();
    QTime t = value.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                          t.msec());
}
