#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

// The native connection behind a Qt SQL driver, when it hands out one of the type named `name`
// (or `alias`); else nullptr. Our code and the driver must share the client library.
template <typename T>
T* DriverHandle(const QSqlDriver& driver, const char* name, const char* alias = nullptr) {
    const QVariant handle = driver.handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), name) != 0 &&
                              (alias == nullptr || qstrcmp(handle.typeName(), alias) != 0)))
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

template <typename T>
T* DriverHandle(QSqlDatabase& db, const char* name, const char* alias = nullptr) {
    return DriverHandle<T>(*db.driver(), name, alias);
}
