#include "model/database/PostgresRowSink.h"

#include "model/log/Log.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

// The rows go to the server in pieces of this size while the next are formatted.
constexpr std::size_t kPieceBytes = 64 * 1024;

PGconn* NativeHandle(ArchiveDatabase& db) {
    // The type is registered under the name of the struct behind the PGconn typedef.
    const QVariant handle = db.Database().driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 &&
                              qstrcmp(handle.typeName(), "PGconn*") != 0)) {
        throw EDatabaseError("Драйвер PostgreSQL не дал своего соединения");
    }
    PGconn* native = *static_cast<PGconn* const*>(handle.constData());
    if (native == nullptr) {
        throw EDatabaseError("Не установлена связь с БД");
    }
    return native;
}

struct ClearResult {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

std::string ErrorText(const PGresult* result, PGconn* conn) {
    std::string text = result != nullptr ? PQresultErrorMessage(result) : "";
    if (text.empty()) {
        text = PQerrorMessage(conn);
    }
    return OneLineError(std::move(text));
}

char* PutInt(char* out, int value) {
    return std::to_chars(out, out + 12, value).ptr;
}

// The shortest text that reads back as the same double; the special values in the spelling of
// the float types' input. Digits, '-', '.', 'e' and letters only: nothing that the text format
// would have to escape (tab, newline, backslash) can occur.
char* PutDouble(char* out, double value) {
    const auto put = [&](std::string_view text) {
        text.copy(out, text.size());
        return out + text.size();
    };
    if (std::isnan(value)) {
        return put("NaN");
    }
    if (std::isinf(value)) {
        return put(value > 0 ? "Infinity" : "-Infinity");
    }
    return std::to_chars(out, out + 32, value).ptr;
}

// One row of the text format: six fields between tabs, then a newline.
void AppendRow(std::string& out, const ArchiveRow& row) {
    char line[4 * 12 + 2 * 32 + 6];
    char* p = line;
    p = PutInt(p, row.SilosNo);
    *p++ = '\t';
    p = PutInt(p, row.DevAddr);
    *p++ = '\t';
    p = PutInt(p, row.DevNo);
    *p++ = '\t';
    p = PutInt(p, row.TIT);
    *p++ = '\t';
    p = PutDouble(p, row.FixTime);
    *p++ = '\t';
    p = PutDouble(p, row.Val);
    *p++ = '\n';
    out.append(line, p);
}

} // namespace

PostgresRowSink::PostgresRowSink(ArchiveDatabase& db, const QString& quotedTable,
                                 const QString& columns)
    : m_conn(NativeHandle(db)),
      m_copy(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quotedTable, columns).toStdString()) {
    // COPY names its table and columns only when the first batch goes; the caller has checked
    // both already (ArchiveDatabase::ArchiveColumns), before the first row.
    m_data.reserve(kPieceBytes + 256);
}

void PostgresRowSink::Exec(const char* statement) {
    const Result result(PQexec(m_conn, statement));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw EDatabaseError(ErrorText(result.get(), m_conn));
    }
}

void PostgresRowSink::ThrowIfLost(const std::string& error) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        throw EDatabaseError(error);
    }
}

bool PostgresRowSink::Copy(std::span<const ArchiveRow> rows, std::string& error) {
    {
        const Result started(PQexec(m_conn, m_copy.c_str()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
            error = ErrorText(started.get(), m_conn);
            return false;
        }
    }
    // While copying, the server answers only at the end: a refused row shows there.
    bool sent = true;
    m_data.clear();
    for (const ArchiveRow& row : rows) {
        AppendRow(m_data, row);
        if (m_data.size() >= kPieceBytes) {
            sent = PQputCopyData(m_conn, m_data.data(), int(m_data.size())) == 1;
            m_data.clear();
            if (!sent) {
                break;
            }
        }
    }
    if (sent && !m_data.empty()) {
        sent = PQputCopyData(m_conn, m_data.data(), int(m_data.size())) == 1;
    }
    if (!sent || PQputCopyEnd(m_conn, nullptr) != 1) {
        error = ErrorText(nullptr, m_conn);
        throw EDatabaseError(error); // the data did not reach the server
    }
    bool ok = true;
    while (PGresult* raw = PQgetResult(m_conn)) {
        const Result result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_COPY_IN) {
            throw EDatabaseError(ErrorText(nullptr, m_conn)); // the copy cannot be ended
        }
        if (status != PGRES_COMMAND_OK && ok) {
            ok = false;
            error = ErrorText(raw, m_conn);
        }
    }
    return ok;
}

std::size_t PostgresRowSink::WriteBatch(std::span<const ArchiveRow> rows) {
    Exec("SAVEPOINT kelvo_batch");
    std::string error;
    if (Copy(rows, error)) {
        Exec("RELEASE SAVEPOINT kelvo_batch");
        return 0;
    }
    ThrowIfLost(error);
    // Find the rows that were refused. The failed COPY has aborted the transaction up to the
    // savepoint, and each row gets one of its own so that a refusal does not take the others.
    Exec("ROLLBACK TO SAVEPOINT kelvo_batch");
    std::size_t refused = 0;
    for (const ArchiveRow& row : rows) {
        Exec("SAVEPOINT kelvo_row");
        if (!Copy({&row, 1}, error)) {
            ThrowIfLost(error);
            Exec("ROLLBACK TO SAVEPOINT kelvo_row");
            ++refused;
            PostLog(error, lkError);
        }
        Exec("RELEASE SAVEPOINT kelvo_row");
    }
    Exec("RELEASE SAVEPOINT kelvo_batch");
    return refused;
}
