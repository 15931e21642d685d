/*
 * Turns a PreparedReport into the byte layout described in ReportFile.h and back, and moves those
 * bytes to and from disk. The writer and reader share one set of constants (signature, version and
 * limits), so each count the writer checks with Within is the same limit the reader enforces
 * through Count or Number, and any report that writes also reads back. Reader calls run in exactly
 * the order the writer emitted the fields, and each read is followed by a stream status check, so
 * a short file fails at its first missing field. Save and Load turn file and format errors into
 * EReportFileError with the file name added.
 */
#include "ui/reports/ReportFile.h"

#include "model/files/WholeFile.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Written raw, without a length prefix, so the first 8 bytes of a file can be compared with it
// directly; the version follows as a separate 32-bit word.
constexpr char kSignature[8] = {'K', 'E', 'L', 'V', 'O', 'F', 'R', 'P'};
// The reader accepts only this exact value and refuses any other version rather than reading it.
constexpr quint32 kVersion = 1;

// Limits of what a report can hold: far above any elevator (256 local blocks × 12 cables make
// about 150 pages of 20 boxes), low enough that a damaged count cannot exhaust memory.
constexpr quint32 kMaxPages = 10000;
constexpr quint32 kMaxBoxes = 2000; // per page
constexpr quint32 kMaxLines = 200;  // per box
constexpr quint32 kMaxTextBytes = 4096;
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
constexpr double kMaxCoordinate = 100000; // units; about 26 m
constexpr double kMaxPointSize = 1000;

class Writer {
public:
    // The header goes out on construction, so the bytes already begin with signature and version
    // before the first field is written.
    explicit Writer(QByteArray& bytes) : m_out(&bytes, QIODevice::WriteOnly) {
        // Version and byte order are set the same way in Reader; if they differed, doubles and
        // counts would be decoded differently from how they were encoded.
        m_out.setVersion(QDataStream::Qt_6_0);
        m_out.setByteOrder(QDataStream::LittleEndian);
        m_out.writeRawData(kSignature, sizeof kSignature);
        m_out << kVersion;
    }
    void Text(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // The limit applies to the UTF-8 byte count, not the character count: "Ёж" is 2 characters
        // but 4 bytes.
        Within(std::size_t(utf8.size()), kMaxTextBytes);
        m_out << quint32(utf8.size());
        // Written raw after its own 32-bit count, so the reader can bound the length before it
        // allocates anything.
        m_out.writeRawData(utf8.constData(), int(utf8.size()));
    }
    QDataStream& out() { return m_out; }

    // A report the reader would refuse is not written.
    static void Within(std::size_t count, quint32 limit) {
        // Checked before the count is written; the throw means the half-built byte array is never
        // returned, so no truncated report reaches a file.
        if (count > limit)
            throw EReportFileError("Протокол слишком велик для записи в файл");
    }

private:
    QDataStream m_out;
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_in(bytes) {
        m_in.setVersion(QDataStream::Qt_6_0);
        m_in.setByteOrder(QDataStream::LittleEndian);
    }

    [[noreturn]] static void Fail(const char* what) {
        throw EReportFileError(std::string("Файл отчета повреждён: ") + what);
    }
    // QDataStream keeps a failed status once a read runs past the end, so checking after every
    // read catches the first short field.
    void Check() {
        if (m_in.status() != QDataStream::Ok)
            Fail("файл обрывается");
    }
    // Used for every count and text length, so the limit is known before any loop or allocation
    // depends on the value.
    quint32 Count(quint32 limit, const char* what) {
        quint32 n = 0;
        m_in >> n;
        Check();
        if (n > limit)
            Fail(what);
        return n;
    }
    double Number(double low, double high, const char* what) {
        double v = 0;
        m_in >> v;
        Check();
        // NaN fails every comparison, so isfinite is tested first to reject it and the infinities
        // explicitly.
        if (!std::isfinite(v) || v < low || v > high)
            Fail(what);
        return v;
    }
    QString Text() {
        const quint32 n = Count(kMaxTextBytes, "слишком длинный текст");
        // Allocated only after Count has bounded n to kMaxTextBytes.
        QByteArray utf8(qsizetype(n), Qt::Uninitialized);
        if (m_in.readRawData(utf8.data(), int(n)) != int(n))
            Fail("файл обрывается");
        return QString::fromUtf8(utf8);
    }
    // No range check: used for booleans, colours and the frame byte, where any value is accepted
    // or is masked afterwards.
    template <class T> T Value() {
        T v{};
        m_in >> v;
        Check();
        return v;
    }
    QDataStream& in() { return m_in; }

private:
    QDataStream m_in;
};

} // namespace

QByteArray WritePreparedReport(const PreparedReport& report) {
    QByteArray bytes;
    Writer w(bytes);
    w.Text(report.Title);
    w.out() << report.PageSize.width() << report.PageSize.height();
    // Each count goes out as a quint32 only after it has been checked against the limit the reader
    // will apply.
    Writer::Within(report.Pages.size(), kMaxPages);
    w.out() << quint32(report.Pages.size());
    for (const PreparedPage& page : report.Pages) {
        Writer::Within(page.Boxes.size(), kMaxBoxes);
        w.out() << quint32(page.Boxes.size());
        for (const PreparedBox& box : page.Boxes) {
            w.out() << box.Rect.x() << box.Rect.y() << box.Rect.width() << box.Rect.height();
            w.Text(box.Family);
            // The fill word is written even when there is no fill (as 0), so every box has the
            // same field sequence.
            w.out() << box.PointSize << box.Bold << quint32(box.Color.rgba())
                    << box.Fill.has_value() << quint32(box.Fill ? box.Fill->rgba() : 0)
                    << quint8(box.Frames) << box.Centred;
            Writer::Within(std::size_t(box.Lines.size()), kMaxLines);
            w.out() << quint32(box.Lines.size());
            for (const QString& line : box.Lines)
                w.Text(line);
        }
    }
    return bytes;
}

PreparedReport ReadPreparedReport(const QByteArray& bytes) {
    Reader r(bytes);
    char signature[sizeof kSignature] = {};
    // A file shorter than 8 bytes fails the read count and gets the same message as a wrong
    // signature.
    if (r.in().readRawData(signature, sizeof signature) != int(sizeof signature) ||
        !std::equal(std::begin(signature), std::end(signature), std::begin(kSignature)))
        throw EReportFileError("Файл не является сохранённым протоколом температур");
    const quint32 version = r.Value<quint32>();
    if (version != kVersion)
        throw EReportFileError("Версия файла отчета " + std::to_string(version) +
                               " не поддерживается");

    PreparedReport report;
    report.Title = r.Text();
    // Width and height must be at least 1 unit, so a zero page size is refused.
    const double width = r.Number(1, kMaxCoordinate, "размер страницы");
    const double height = r.Number(1, kMaxCoordinate, "размер страницы");
    report.PageSize = QSizeF(width, height);
    const quint32 pages = r.Count(kMaxPages, "слишком много страниц");
    // prepare always yields at least one page, so a report without pages is rejected.
    if (pages == 0)
        Reader::Fail("нет страниц");
    for (quint32 p = 0; p < pages; ++p) {
        PreparedPage& page = report.Pages.emplace_back();
        const quint32 boxes = r.Count(kMaxBoxes, "слишком много элементов на странице");
        for (quint32 b = 0; b < boxes; ++b) {
            PreparedBox box;
            const double x = r.Number(-kMaxCoordinate, kMaxCoordinate, "положение");
            const double y = r.Number(-kMaxCoordinate, kMaxCoordinate, "положение");
            // Sizes may be 0 but not negative; positions may be negative down to the same bound.
            const double w = r.Number(0, kMaxCoordinate, "размер");
            const double h = r.Number(0, kMaxCoordinate, "размер");
            box.Rect = QRectF(x, y, w, h);
            box.Family = r.Text();
            box.PointSize = r.Number(0.5, kMaxPointSize, "размер шрифта");
            box.Bold = r.Value<bool>();
            box.Color = QColor::fromRgba(r.Value<quint32>());
            const bool hasFill = r.Value<bool>();
            // Read unconditionally to stay in step with the writer, which always emits this word.
            const quint32 fill = r.Value<quint32>();
            if (hasFill)
                box.Fill = QColor::fromRgba(fill);
            // Masking with kFrameAll drops unknown bits instead of failing the file.
            box.Frames = r.Value<quint8>() & kFrameAll;
            box.Centred = r.Value<bool>();
            const quint32 lines = r.Count(kMaxLines, "слишком много строк");
            for (quint32 l = 0; l < lines; ++l)
                box.Lines << r.Text();
            page.Boxes.push_back(std::move(box));
        }
    }
    // Bytes left after the last box make the file invalid, so a valid report is never just a
    // prefix of a longer file.
    if (!r.in().atEnd())
        Reader::Fail("лишние данные в конце");
    return report;
}

void SavePreparedReport(const QString& fileName, const PreparedReport& report) {
    try {
        // The bytes are fully built before WriteWholeFile is called, so a size-limit error is
        // thrown before any file is touched.
        WriteWholeFile(fileName, WritePreparedReport(report));
    } catch (const EFileError& e) {
        throw EReportFileError("Не удалось записать файл \"" + fileName.toStdString() +
                               "\": " + e.Message());
    }
}

PreparedReport LoadPreparedReport(const QString& fileName) {
    QFile file(fileName);
    try {
        OpenForReading(file); // no FIFO or device: nothing holds the window up
    } catch (const EFileError& e) {
        throw EReportFileError("Не удалось открыть файл \"" + fileName.toStdString() +
                               "\": " + e.Message());
    }
    // Checked after opening and before readAll, so an oversized file is refused without being read
    // into memory.
    if (file.size() > kMaxFileBytes)
        throw EReportFileError("Файл \"" + fileName.toStdString() + "\" слишком велик для отчета");
    try {
        return ReadPreparedReport(file.readAll());
    } catch (EReportFileError& e) {
        e.Extend(" (" + fileName.toStdString() + ")");
        throw;
    }
}
