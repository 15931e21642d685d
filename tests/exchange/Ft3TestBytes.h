#pragma once

#include "model/base/Bytes.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <typeinfo>

// "A0 26 0A" -> bytes; the texts come from the tables in the tests.
inline DynByteArray HexBytes(const QString& text) {
    DynByteArray bytes;
    for (const QString& part : text.split(' ', Qt::SkipEmptyParts)) {
        bytes.push_back(std::uint8_t(part.toUInt(nullptr, 16)));
    }
    return bytes;
}

inline QString ToHex(const DynByteArray& bytes) {
    QStringList parts;
    for (std::uint8_t b : bytes) {
        parts << QString::asprintf("%02X", b);
    }
    return parts.join(' ');
}

// The message of the exception of class E that `action` raises; "<none>" when it raises
// nothing, "<other: ...>" when it raises something else.
template <class E, class F> QString MessageOf(F&& action) {
    try {
        action();
    } catch (const E& e) {
        return QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("<other %1: %2>").arg(typeid(e).name(), e.what());
    }
    return QStringLiteral("<none>");
}
