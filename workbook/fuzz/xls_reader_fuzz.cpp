// Fuzz target for the reader of the old binary .xls that imports take, read the way the program
// reads it: libfreexl turns the file into frames in a process of its own (here a forked worker, in
// the program the helper vort-xls-reader), so that a fault of the library on a crafted file ends
// only that process and counts as a file that cannot be read; the program's side decodes the
// frames the child hands back and reads their cells. The input is the whole file; the decoder is
// also given the input itself as frames, as a garbled helper might hand them back.
// Start it with a corpus holding a real .xls (LibreOffice writes one).
#include "workbook/XlsIsolated.h"
#include "workbook/XlsValues.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

constexpr quint64 kMaxFrames = 64 * 1024 * 1024;
constexpr int kTimeoutMs = 10000;
// A worker is replaced after so many files, so that what the library leaks stays bounded.
constexpr int kFilesPerWorker = 2000;

bool writeAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads n bytes within the time-out; false on an end, an error or the time-out.
bool readAll(int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, kTimeoutMs) <= 0)
            return false;
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The process that reads files through libfreexl, as the helper does: forked once and reused
// until the library kills it (a fork for every file would cost more than the reading).
class Worker {
public:
    ~Worker() { stop(); }

    // The frames of the file, or nothing when the worker refused it, died on it or overran.
    std::optional<QByteArray> frames(const QString& path)
    {
        if (pid_ > 0 && served_ >= kFilesPerWorker)
            stop();
        if (pid_ <= 0 && !start())
            return std::nullopt;
        ++served_;
        const QByteArray name = QFile::encodeName(path);
        const quint32 len = quint32(name.size());
        quint8 ok = 0;
        quint64 size = 0;
        if (!writeAll(toChild_, &len, sizeof len) || !writeAll(toChild_, name.constData(), len) ||
            !readAll(fromChild_, &ok, sizeof ok) || !readAll(fromChild_, &size, sizeof size) || size > kMaxFrames) {
            stop();  // died (a fault of the library), hung or garbled: the file cannot be read
            return std::nullopt;
        }
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        if (!readAll(fromChild_, out.data(), size_t(size))) {
            stop();
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
        return out;
    }

private:
    bool start()
    {
        int in[2], out[2];
        if (::pipe(in) != 0)
            return false;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            return false;
        }
        if (pid == 0) {
            ::close(in[1]);
            ::close(out[0]);
            serve(in[0], out[1]);
        }
        ::close(in[0]);
        ::close(out[1]);
        pid_ = pid;
        toChild_ = in[1];
        fromChild_ = out[0];
        served_ = 0;
        return true;
    }

    [[noreturn]] static void serve(int in, int out)
    {
        // A fault here is the library's, contained as the helper contains it: no report, no
        // crash file of the fuzzer's, just an ended process.
        __sanitizer_set_death_callback(nullptr);
        for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE})
            ::signal(sig, SIG_DFL);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        for (;;) {
            quint32 len = 0;
            if (!readAll(in, &len, sizeof len) || len > 4096)
                ::_exit(0);
            QByteArray name(qsizetype(len), Qt::Uninitialized);
            if (!readAll(in, name.data(), len))
                ::_exit(0);
            QByteArray frames;
            quint8 ok = 1;
            try {
                frames = vort::sheet::readXlsFrames(QFile::decodeName(name));
            } catch (...) {
                ok = 0;
                frames.clear();
            }
            const quint64 size = quint64(frames.size());
            if (!writeAll(out, &ok, sizeof ok) || !writeAll(out, &size, sizeof size) ||
                !writeAll(out, frames.constData(), size_t(size)))
                ::_exit(0);
        }
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        ::close(toChild_);
        ::close(fromChild_);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    int served_ = 0;
};

void readCells(const vort::sheet::Workbook& wb)
{
    for (int i = 0; i < wb.sheetCount(); ++i) {
        const vort::sheet::Sheet& s = wb.sheet(i);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 10; ++c) {
                (void)vort::sheet::cellValueText(s, c, r);
                (void)vort::sheet::valueUnreadable(s, c, r);
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.xls"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        readCells(vort::sheet::decodeXlsFrames(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), path));
    } catch (const vort::AppError&) {
    }
    if (vort::sheet::formatOf(path) != vort::sheet::WorkbookFormat::Xls)
        return 0;
    static Worker worker;
    const std::optional<QByteArray> frames = worker.frames(path);
    if (!frames)
        return 0;  // the program says the file cannot be read
    try {
        readCells(vort::sheet::decodeXlsFrames(*frames, path));
    } catch (const vort::AppError&) {
    }
    return 0;
}
