#include "model/database/ArchiveRows.h"

#include "model/log/Log.h"

#include <QSqlError>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace {

// Commit at least this often, so that a lost connection costs at most the last second's rows.
constexpr auto kCommitInterval = std::chrono::seconds(1);

QString ColumnList(int from, int to) {
    QStringList names;
    for (int i = from; i < to; ++i) {
        names << QStringLiteral("\"%1\"").arg(QLatin1String(kArchiveColumns[i]));
    }
    return names.join(", ");
}

void AppendArrayItem(std::string& out, const char* separator, int value) {
    out += separator;
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// The shortest text that reads back as the same double; the array input of PostgreSQL takes
// "Infinity", "-Infinity" and "NaN" for the special values.
void AppendArrayItem(std::string& out, const char* separator, double value) {
    out += separator;
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
    } else {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        out.append(text, end);
    }
}

std::string RowName(const ArchiveRow& row) {
    return "SilosNo=" + std::to_string(row.SilosNo) + " DevAddr=" + std::to_string(row.DevAddr) +
           " DevNo=" + std::to_string(row.DevNo) + " TIT=" + std::to_string(row.TIT);
}

} // namespace

// --- writer ---------------------------------------------------------------------------------

ArchiveRowWriter::ArchiveRowWriter(ArchiveDatabase& db, std::string_view table, int rowsPerBatch)
    : m_db(db), m_table(db.Quote(table)),
      m_insertHead(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, ColumnList(0, 6))),
      m_rowsPerBatch(rowsPerBatch > 0                         ? std::size_t(rowsPerBatch)
                     : db.Dialect() == SqlDialect::PostgreSQL ? 2000
                                                              : 500) {
    m_pending.reserve(m_rowsPerBatch);
    // A missing table or column shows here, before the first row, not once per row.
    StatementFor(m_rowsPerBatch);
}

ArchiveRowWriter::~ArchiveRowWriter() {
    try {
        Flush();
    } catch (const Exception& e) {
        PostLog(e.Message(), lkError);
    }
    m_statements.clear();
}

void ArchiveRowWriter::Append(const ArchiveRow& row) {
    m_pending.push_back(row);
    if (m_pending.size() >= m_rowsPerBatch) {
        WriteBatch();
    }
}

void ArchiveRowWriter::Flush() {
    if (!m_pending.empty()) {
        WriteBatch();
    }
    if (m_inTransaction) {
        Commit();
    }
}

void ArchiveRowWriter::Begin() {
    if (!m_db.Database().transaction()) {
        throw EDatabaseError(SqlErrorText(m_db.Database().lastError()));
    }
    m_inTransaction = true;
    m_transactionStart = std::chrono::steady_clock::now();
}

void ArchiveRowWriter::Commit() {
    m_inTransaction = false;
    if (!m_db.Database().commit()) {
        throw EDatabaseError(SqlErrorText(m_db.Database().lastError()));
    }
}

QSqlQuery& ArchiveRowWriter::StatementFor(std::size_t rows) {
    // PostgreSQL takes a batch as six array parameters (one statement of any size, little for the
    // server to parse); SQLite as one row of six parameters per row.
    const bool arrays = m_db.Dialect() == SqlDialect::PostgreSQL;
    auto& slot = m_statements[arrays ? 0 : rows];
    if (!slot) {
        QString sql = m_insertHead;
        if (arrays) {
            sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest("
                                 "CAST(? AS integer[]), CAST(? AS integer[]), "
                                 "CAST(? AS integer[]), CAST(? AS integer[]), "
                                 "CAST(? AS double precision[]), CAST(? AS double precision[]))")
                      .arg(m_table, ColumnList(0, 6));
        } else {
            sql.reserve(sql.size() + qsizetype(rows) * 14);
            for (std::size_t i = 0; i < rows; ++i) {
                sql += i == 0 ? QStringLiteral("(?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?)");
            }
        }
        auto query = std::make_unique<QSqlQuery>(m_db.Database());
        if (!query->prepare(sql)) {
            throw EDatabaseError(SqlErrorText(query->lastError()));
        }
        slot = std::move(query);
    }
    return *slot;
}

bool ArchiveRowWriter::Insert(const ArchiveRow* rows, std::size_t count, QString& error) {
    QSqlQuery& query = StatementFor(count);
    if (m_db.Dialect() == SqlDialect::PostgreSQL) {
        std::string columns[6];
        for (std::string& column : columns) {
            column.reserve(count * 20 + 2);
            column += '{';
        }
        for (std::size_t i = 0; i < count; ++i) {
            const ArchiveRow& r = rows[i];
            const char* separator = i == 0 ? "" : ",";
            AppendArrayItem(columns[0], separator, r.SilosNo);
            AppendArrayItem(columns[1], separator, r.DevAddr);
            AppendArrayItem(columns[2], separator, r.DevNo);
            AppendArrayItem(columns[3], separator, r.TIT);
            AppendArrayItem(columns[4], separator, r.FixTime);
            AppendArrayItem(columns[5], separator, r.Val);
        }
        for (int c = 0; c < 6; ++c) {
            columns[c] += '}';
            query.bindValue(c,
                            QString::fromLatin1(columns[c].data(), qsizetype(columns[c].size())));
        }
    } else {
        int p = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const ArchiveRow& r = rows[i];
            query.bindValue(p++, r.SilosNo);
            query.bindValue(p++, r.DevAddr);
            query.bindValue(p++, r.DevNo);
            query.bindValue(p++, r.TIT);
            query.bindValue(p++, r.FixTime);
            query.bindValue(p++, r.Val);
        }
    }
    if (query.exec()) {
        return true;
    }
    error = QString::fromStdString(SqlErrorText(query.lastError()));
    return false;
}

void ArchiveRowWriter::WriteBatch() {
    try {
        WriteBatchInTransaction();
    } catch (const EDatabaseError&) {
        // The database itself failed (not one row): give up what is queued, so that a later
        // Flush does not fail over the same rows again.
        m_pending.clear();
        if (m_inTransaction) {
            m_inTransaction = false;
            m_db.Database().rollback();
        }
        throw;
    }
}

void ArchiveRowWriter::WriteBatchInTransaction() {
    if (!m_inTransaction) {
        Begin();
    }
    m_db.Exec(QStringLiteral("SAVEPOINT kelvo_batch"));
    QString error;
    if (Insert(m_pending.data(), m_pending.size(), error)) {
        m_db.Exec(QStringLiteral("RELEASE SAVEPOINT kelvo_batch"));
        m_posted += std::int64_t(m_pending.size());
    } else {
        // Find the rows that were refused: replay one by one, each under its own savepoint.
        m_db.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT kelvo_batch"));
        for (const ArchiveRow& row : m_pending) {
            m_db.Exec(QStringLiteral("SAVEPOINT kelvo_row"));
            if (Insert(&row, 1, error)) {
                ++m_posted;
            } else {
                m_db.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT kelvo_row"));
                ++m_refused;
                PostLog(error.toStdString(), lkError);
            }
            m_db.Exec(QStringLiteral("RELEASE SAVEPOINT kelvo_row"));
        }
        m_db.Exec(QStringLiteral("RELEASE SAVEPOINT kelvo_batch"));
    }
    m_pending.clear();
    if (std::chrono::steady_clock::now() - m_transactionStart >= kCommitInterval) {
        Commit();
    }
}

// --- reader ---------------------------------------------------------------------------------

ArchiveRowReader::ArchiveRowReader(ArchiveDatabase& db, std::string_view table)
    : m_db(db), m_table(db.Quote(table)), m_query(db.Database()) {}

void ArchiveRowReader::Run(const QString& where, const QVariantList& values) {
    m_query = QSqlQuery(m_db.Database());
    m_query.setForwardOnly(true);
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(ColumnList(1, 6), m_table, where);
    if (!m_query.prepare(sql)) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
    for (int i = 0; i < values.size(); ++i) {
        m_query.bindValue(i, values[i]);
    }
    if (!m_query.exec()) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
}

void ArchiveRowReader::SelectSensor(int silosNo, const SensorKey& key) {
    m_silosNo = silosNo;
    m_bySensor = true;
    m_key = key;
    Run(QStringLiteral("\"SilosNo\" = ? AND \"DevAddr\" = ? AND \"DevNo\" = ? AND \"TIT\" = ?"),
        {silosNo, key.DevAddr, key.DevNo, key.TIT});
}

void ArchiveRowReader::SelectSiloBin(int silosNo) {
    m_silosNo = silosNo;
    m_bySensor = false;
    Run(QStringLiteral("\"SilosNo\" = ?"), {silosNo});
}

bool ArchiveRowReader::Next(ArchiveRow& row) {
    while (m_query.next()) {
        row.SilosNo = m_silosNo;
        if (m_bySensor) {
            row.DevAddr = m_key.DevAddr;
            row.DevNo = m_key.DevNo;
            row.TIT = m_key.TIT;
        } else {
            const QVariant addr = m_query.value(0);
            const QVariant no = m_query.value(1);
            const QVariant tit = m_query.value(2);
            if (addr.isNull() || no.isNull() || tit.isNull()) {
                continue; // belongs to no sensor, as a NULL never equals a number
            }
            row.DevAddr = addr.toInt();
            row.DevNo = no.toInt();
            row.TIT = tit.toInt();
        }
        const QVariant time = m_query.value(3);
        const QVariant value = m_query.value(4);
        bool timeOk = false;
        row.FixTime = time.isNull() ? 0.0 : time.toDouble(&timeOk);
        if (!timeOk || !std::isfinite(row.FixTime)) {
            PostLog("Строка архива без правильного времени пропущена (" + RowName(row) + ")",
                    lkError);
            continue;
        }
        if (value.isNull()) {
            row.Val = kNoData;
        } else {
            bool valueOk = false;
            row.Val = value.toDouble(&valueOk);
            if (!valueOk) {
                PostLog("Строка архива с неверным значением пропущена (" + RowName(row) + ")",
                        lkError);
                continue;
            }
        }
        return true;
    }
    if (m_query.lastError().isValid()) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
    return false;
}
