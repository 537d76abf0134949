/*
 * Reads a legacy Excel workbook in a child process, so that a fault inside libfreexl ends the
 * child and reaches the caller as an AppError. The parent starts the helper with the file's path
 * and collects its standard output under time and size bounds. In the helper, the entry point sets
 * resource limits, walks the cells through libfreexl and writes them as one tagged binary stream.
 * The parent decodes that stream into a Workbook, checking it as it goes. Both ends share the
 * constants below, so the layout has to change on both together.
 */
#include "workbook/XlsIsolated.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace vort::sheet {

namespace {

constexpr quint32 kMagic = 0x56584C53;  // "VXLS"
constexpr quint32 kEnd = 0x454E4421;    // "END!"
constexpr quint8 kVersion = 1;
constexpr quint32 kMaxSheets = 4096;
// Tag byte before each cell record; 0 is kept out of the enum because it ends a sheet.
enum : quint8 { CellNumber = 1, CellText = 2, CellDate = 3 };
// The helper's time and its answer's size: a workbook at the cell bound fits with room to spare.
constexpr int kTimeoutMs = 60000;
constexpr qint64 kMaxFrameBytes = 1024LL * 1024 * 1024;

AppError unreadable(const QString& path) {
    return AppError(QStringLiteral("Не удаётся прочитать книгу Excel: ") + path);
}

// libfreexl keeps a handle; this closes it on every path out.
struct XlsHandle {
    const void* h = nullptr;
    ~XlsHandle() {
        if (h)
            freexl_close(h);
    }
};

} // namespace

// Stream layout: magic, version and sheet count, then per sheet its name, its cell records and a 0
// byte, and finally the end mark. Empty cells are left out, so each record carries its own row and
// column.
QByteArray readXlsFrames(const QString& path) {
    XlsHandle x;
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &x.h) != FREEXL_OK)
        throw unreadable(path);
    unsigned int sheets = 0;
    // The upper bound also keeps every sheet index within the unsigned short the library calls
    // take.
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 || sheets > kMaxSheets)
        throw unreadable(path);

    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    // Pinned to the same value as in the decoder, because the encoding of Qt types depends on the
    // stream version.
    ds.setVersion(QDataStream::Qt_6_0);
    ds << kMagic << kVersion << quint32(sheets);
    long long cells = 0;
    for (unsigned int i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        QString sheetName;
        // A name that can't be had stays empty, and the decoder then puts a numbered one in its
        // place.
        if (freexl_get_worksheet_name(x.h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name && *name)
            sheetName = QString::fromUtf8(name);
        // The size and cell calls below take no sheet argument; they work on the sheet selected
        // here.
        if (freexl_select_active_worksheet(x.h, static_cast<unsigned short>(i)) != FREEXL_OK)
            throw unreadable(path);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK)
            throw unreadable(path);
        // A size equal to the limit passes, since the last index is one less; the decoder refuses
        // indexes at or above the limit.
        if (rows > unsigned(kMaxRows) || cols > kMaxCols)
            throw unreadable(path);
        ds << sheetName;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK)
                    throw unreadable(path);
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                // Counted across all sheets, not per sheet.
                if (++cells > Workbook::kMaxCells)
                    throw unreadable(path);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    // The casts fix the width of each field: 1 byte of tag, 4 of row, 2 of column
                    // and 8 of value, 15 in all.
                    ds << quint8(CellNumber) << quint32(r) << quint16(c) << double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    ds << quint8(CellNumber) << quint32(r) << quint16(c) << v.value.double_value;
                    break;
                case FREEXL_CELL_DATE: {
                    const QString t = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
                    const QDate d = QDate::fromString(t, Qt::ISODate);
                    // A date travels as its Julian day: "2024-03-01" becomes 2460371. Text that is
                    // no ISO date is kept as text, so the cell isn't lost.
                    if (d.isValid())
                        ds << quint8(CellDate) << quint32(r) << quint16(c) << qint64(d.toJulianDay());
                    else
                        ds << quint8(CellText) << quint32(r) << quint16(c) << t;
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value)
                        ds << quint8(CellText) << quint32(r) << quint16(c) << QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
        }
        ds << quint8(0);  // end of the sheet
    }
    ds << kEnd;
    return out;
}

Workbook decodeXlsFrames(const QByteArray& frames, const QString& path) {
    QDataStream ds(frames);
    ds.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, sheets = 0;
    quint8 version = 0;
    // A failed read leaves the stream's status set, so one check after a group of reads covers
    // them all.
    ds >> magic >> version >> sheets;
    if (ds.status() != QDataStream::Ok || magic != kMagic || version != kVersion || sheets == 0 || sheets > kMaxSheets)
        throw unreadable(path);
    Workbook wb;
    long long cells = 0;
    for (quint32 i = 0; i < sheets; ++i) {
        QString name;
        ds >> name;
        if (ds.status() != QDataStream::Ok)
            throw unreadable(path);
        if (name.isEmpty())
            name = QStringLiteral("Лист%1").arg(i + 1);
        Sheet* s = nullptr;
        // A new Workbook already has one sheet, so the first one in the stream renames it instead
        // of adding another.
        if (i == 0) {
            s = &wb.sheet(0);
            try {
                s->setName(name);
            } catch (const AppError&) {
                // A name the writer refuses is of no use for values; the default stays.
            }
        } else {
            try {
                s = &wb.addSheet(name);
            } catch (const AppError&) {
                s = &wb.addSheet(QStringLiteral("Лист%1").arg(i + 1));
            }
        }
        for (;;) {
            quint8 type = 0;
            ds >> type;
            if (ds.status() != QDataStream::Ok)
                throw unreadable(path);
            if (type == 0)
                break;
            quint32 r = 0;
            quint16 c = 0;
            ds >> r >> c;
            // Position and count are checked before the sheet is touched; the count rises only for
            // a position within range.
            if (ds.status() != QDataStream::Ok || r >= quint32(kMaxRows) || c >= kMaxCols || ++cells > Workbook::kMaxCells)
                throw unreadable(path);
            if (type == CellNumber) {
                double v = 0;
                ds >> v;
                s->setNumber(int(c), int(r), v);
            } else if (type == CellText) {
                QString t;
                ds >> t;
                s->setText(int(c), int(r), t);
            } else if (type == CellDate) {
                qint64 jd = 0;
                ds >> jd;
                const QDate d = QDate::fromJulianDay(jd);
                if (!d.isValid())
                    throw unreadable(path);
                s->setDate(int(c), int(r), d);
            } else {
                throw unreadable(path);
            }
            // Covers the value read in the branches above; a truncated one may already be stored,
            // but the throw discards the whole workbook.
            if (ds.status() != QDataStream::Ok)
                throw unreadable(path);
        }
    }
    quint32 end = 0;
    ds >> end;
    // Bytes after the end mark are refused as well, so the stream must match the layout exactly.
    if (ds.status() != QDataStream::Ok || end != kEnd || !ds.atEnd())
        throw unreadable(path);
    return wb;
}

// A helper beside the application wins over the environment variable. The variable's value is
// returned unchecked and may be empty; the caller tests it.
QString xlsReaderPath() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vort-xls-reader");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return qEnvironmentVariable("VORT_XLS_READER");
}

Workbook readXlsIsolated(const QString& path) {
    const QString helper = xlsReaderPath();
    if (helper.isEmpty() || !QFileInfo(helper).isExecutable())
        throw AppError(QStringLiteral("Не найдена программа чтения книг Excel (vort-xls-reader)"));
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Arguments go as a list without a shell, so spaces and quotes in the path need no escaping.
    p.start(helper, {QFileInfo(path).absoluteFilePath()});
    if (!p.waitForStarted(10000))
        throw unreadable(path);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    bool overrun = false;
    while (p.state() != QProcess::NotRunning) {
        // Waits at most 100 ms, so the bounds below are tested even while the helper is silent.
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        if (out.size() > kMaxFrameBytes || t.elapsed() > kTimeoutMs) {
            overrun = true;
            p.kill();
            p.waitForFinished(5000);
            break;
        }
    }
    // Picks up output that arrived between the last read in the loop and the helper's exit.
    out += p.readAllStandardOutput();
    if (overrun || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw unreadable(path);
    return decodeXlsFrames(out, path);
}

int xlsReaderMain(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vort-xls-reader <file.xls>\n");
        return 2;
    }
    // A runaway read on a crafted file is held to a bound of its own.
    const rlimit mem{2048ULL * 1024 * 1024, 2048ULL * 1024 * 1024};
    ::setrlimit(RLIMIT_AS, &mem);
    // Processor seconds, not elapsed time; unlike the parent's 60-second wait, this limit holds
    // even when no parent is watching.
    const rlimit cpu{120, 120};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const QString path = QFile::decodeName(argv[1]);
    // Tests make the helper die on a file that holds the marker they name, as a fault of the
    // library would.
    const QByteArray marker = qgetenv("VORT_XLS_READER_TEST_ABORT");
    if (!marker.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker))
            std::abort();
    }
    try {
        const QByteArray frames = readXlsFrames(path);
        size_t done = 0;
        while (done < size_t(frames.size())) {
            // A write to a pipe may take only part of the buffer, so the loop goes on from the
            // bytes already accepted.
            const ssize_t n = ::write(1, frames.constData() + done, size_t(frames.size()) - done);
            if (n <= 0)
                return 1;
            done += size_t(n);
        }
        // Reached only once every byte is written, which lets the parent take 0 as a complete
        // stream.
        return 0;
    } catch (const AppError&) {
        return 1;
    }
}

} // namespace vort::sheet
