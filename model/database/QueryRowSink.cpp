/*
 * Prepares one six-value INSERT for the table when constructed, then binds and executes it once
 * per row in WriteBatch. A refused row is logged as an error line and counted while the loop goes
 * on.
 */
#include "model/database/QueryRowSink.h"

#include "model/log/Log.h"

#include <QSqlError>

QueryRowSink::QueryRowSink(ArchiveDatabase& db, const QString& quotedTable, const QString& columns)
    : m_db(db), m_insert(db.Database()) {
    if (!m_insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?)")
                              .arg(quotedTable, columns))) {
        throw EDatabaseError(SqlErrorText(m_insert.lastError()));
    }
}

std::size_t QueryRowSink::WriteBatch(std::span<const ArchiveRow> rows) {
    std::size_t refused = 0;
    for (const ArchiveRow& row : rows) {
        m_insert.bindValue(0, row.SilosNo);
        m_insert.bindValue(1, row.DevAddr);
        m_insert.bindValue(2, row.DevNo);
        m_insert.bindValue(3, row.TIT);
        m_insert.bindValue(4, row.FixTime);
        m_insert.bindValue(5, row.Val);
        if (!m_insert.exec()) {
            // A failed exec with the connection still open counts as that row's own refusal; a
            // closed connection ends the batch with EDatabaseError instead.
            if (!m_db.Database().isOpen()) {
                throw EDatabaseError(SqlErrorText(m_insert.lastError()));
            }
            PostLog(SqlErrorText(m_insert.lastError()), lkError);
            ++refused;
        }
    }
    return refused;
}
