#pragma once

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"
#include "model/script/PSExpress.h"

#include <QString>

// "Kind:text" of a result, so that a table can state both the kind and the value.
inline QString Describe(const Variant& v) {
    QString kind;
    switch (v.Type()) {
    case VarType::Empty:
        kind = "Empty";
        break;
    case VarType::Int32:
        kind = "Int32";
        break;
    case VarType::Int64:
        kind = "Int64";
        break;
    case VarType::Double:
        kind = "Double";
        break;
    case VarType::String:
        kind = "String";
        break;
    case VarType::Boolean:
        kind = "Boolean";
        break;
    default:
        kind = "Other";
        break;
    }
    return kind + ":" + QString::fromStdString(v.ToText());
}

// One reading of a procedure text, as a sensor makes it.
inline Variant Run(const QString& text, int u1, int u2, int u3, int u4, int ri = 100) {
    TPSExpress e(u1, u2, u3, u4, ri);
    e.Compile(text.toStdString());
    Variant result;
    e.Execute(result);
    return result;
}
