/*
 * Runs real mail servers as child processes for the tests and works with them through files.
 * DovecotServer writes its configuration, password file and maildirs into a temporary folder,
 * starts dovecot and waits for its greeting; after that, mail is put in and taken out on disk, in
 * files handed to the dovecot user. SmtpServer starts a Python script in a similar way and reads
 * accepted messages back from an output folder. Each start() returns null when its server cannot
 * run, and the destructors stop the processes. Apart from the servers, Python's email package is
 * used to parse a message independently of the tested code.
 */
#include "online/mail/tests/MailServers.h"
#include "platform/tests/TestCertificates.h"
#include "platform/tests/TestSupport.h"

#include <QJsonDocument>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vort::test {
namespace {

// True only when the program ends by itself with exit code 0 within 60 seconds. A program that
// cannot be started gives false too, because waitForFinished() fails then. The merged channels put
// error output into out as well.
bool run(const QString& program, const QStringList& args, const QString& cwd, QString* out = nullptr) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An existing file is emptied first, which lets launch() rewrite the configuration on each
// attempt. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

// SIGTERM comes first so that a server with children of its own, as dovecot has, can end them in
// order; the hard kill follows only after ten seconds without an exit.
void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

// ---- dovecot ----

std::unique_ptr<DovecotServer> DovecotServer::start(QString* whyNot) {
    auto fail = [whyNot](const QString& why) {
        *whyNot = why;
        return std::unique_ptr<DovecotServer>();
    };
    if (!QFileInfo(QStringLiteral("/usr/sbin/dovecot")).isExecutable())
        return fail(QStringLiteral("dovecot is not installed (dovecot-imapd)"));
    if (::geteuid() != 0)
        return fail(QStringLiteral("the dovecot fixture runs as root (its maildirs belong to the dovecot user)"));
    if (!getpwnam("dovecot") || !getpwnam("dovenull"))
        return fail(QStringLiteral("the dovecot system users are missing"));
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<DovecotServer> s(new DovecotServer);
    // QTemporaryDir opens its folder to the owner alone, here root, hence the wider mode set next.
    const QString d = s->dir_.path();
    // dovecot's auth process runs as its own user and must read the passwd file.
    ::chmod(d.toLocal8Bit().constData(), 0755);
    // Has to come before launch(): the configuration names server.pem and server-key.pem in this
    // folder, and caFile() gives clients ca.pem from it.
    if (!makeTestCertificates(d, whyNot))
        return nullptr;
    // mkpath() creates all three levels as root, and fixOwner() changes a single path, so each
    // level is handed over by itself.
    QDir().mkpath(d + "/home/ivan/Maildir");
    s->fixOwner(d + "/home");
    s->fixOwner(d + "/home/ivan");
    s->fixOwner(d + "/home/ivan/Maildir");
    // The fields are user, password, uid, gid, gecos, home and shell. The four colons after the
    // password leave uid, gid and gecos empty, so mail_uid and mail_gid from the configuration
    // apply and only the home folder is given per user.
    writeFile(d + "/passwd", (s->user() + ":{PLAIN}" + s->password() + "::::" + d + "/home/ivan::\n").toUtf8());
    ::chmod((d + "/passwd").toLocal8Bit().constData(), 0644);
    if (!s->launch(whyNot))
        return nullptr;
    return s;
}

// Makes up to five attempts, because a port found free can be taken by another process before
// dovecot binds it. Each attempt picks new ports and writes the configuration again; whyNot is
// filled once no attempt is left or the program cannot be started.
bool DovecotServer::launch(QString* whyNot) {
    const QString d = dir_.path();
    for (int attempt = 0; attempt < 5; ++attempt) {
        imapsPort_ = freeTcpPort();
        imapPort_ = freeTcpPort();
        // The arg() calls replace the lowest-numbered marker first, so the folder, the plain port
        // and the TLS port must be passed in that order. %u is no such marker and reaches dovecot
        // as written.
        QString conf = QStringLiteral(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <%1/server.pem
ssl_key = <%1/server-key.pem
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
auth_failure_delay = 0
first_valid_uid = 1
mail_uid = dovecot
mail_gid = dovecot
default_login_user = dovenull
default_internal_user = dovecot
mail_location = maildir:~/Maildir
mailbox_list_index = no
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %1/passwd
}
userdb {
  driver = passwd-file
  args = username_format=%u %1/passwd
}
namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    special_use = \Sent
    auto = subscribe
  }
  mailbox Trash {
    special_use = \Trash
    auto = subscribe
  }
  mailbox Drafts {
    special_use = \Drafts
    auto = subscribe
  }
}
service imap-login {
  chroot =
  inet_listener imap {
    address = 127.0.0.1
    port = %2
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = %3
    ssl = yes
  }
}
service anvil {
  chroot =
}
service stats {
  unix_listener stats-writer {
    mode = 0666
  }
}
)")
                               .arg(d)
                               .arg(imapPort_)
                               .arg(imapsPort_);
        writeFile(d + "/dovecot.conf", conf.toUtf8());
        QDir().mkpath(d + "/run");
        QDir().mkpath(d + "/state");
        // Runs in the child between fork and exec. The kernel then kills dovecot when the test
        // process dies without reaching the destructor, for example in a crash.
        proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.setStandardOutputFile(d + "/stdout.log", QIODevice::Append);
        // -F keeps dovecot in the foreground. If it detached, proc_ would see it end at once, and
        // neither the state check below nor stopProcess() could follow the real server.
        proc_.start(QStringLiteral("/usr/sbin/dovecot"), {"-F", "-c", d + "/dovecot.conf"});
        if (!proc_.waitForStarted(10000))
            break;
        // Ready when the plain listener greets without the "waiting for authentication" notice.
        QDeadlineTimer deadline(30000);
        // A dovecot that exits early, for example because its port is taken, ends this loop at
        // once, so the next attempt does not wait out the 30 seconds.
        while (!deadline.hasExpired() && proc_.state() == QProcess::Running) {
            QTcpSocket sock;
            sock.connectToHost(QHostAddress::LocalHost, quint16(imapPort_));
            if (sock.waitForConnected(500)) {
                QByteArray greeting;
                QDeadlineTimer g(3000);
                // The greeting may arrive in pieces, so they are collected until "ready" shows up,
                // the server is silent for 500 ms or three seconds have passed.
                while (!g.hasExpired() && !greeting.contains("ready") && sock.waitForReadyRead(500))
                    greeting += sock.readAll();
                // Text that holds both the notice and "ready" is refused too; the next round opens
                // a new connection and judges its greeting afresh.
                if (greeting.contains("ready") && !greeting.contains("Waiting"))
                    return true;
            }
            QThread::msleep(200);
        }
        // The old process must be gone before the next attempt, since QProcess refuses to start
        // while it is still running.
        stopProcess(proc_);
    }
    QFile log(d + "/dovecot.log");
    log.open(QIODevice::ReadOnly);
    QFile out(d + "/stdout.log");
    out.open(QIODevice::ReadOnly);
    *whyNot = QStringLiteral("dovecot did not come up: ") + QString::fromUtf8(log.readAll().right(600))
              + QString::fromUtf8(out.readAll().right(600));
    return false;
}

DovecotServer::~DovecotServer() { stopProcess(proc_); }

// Changes this one path and nothing below it, so callers go through new folders and files one by
// one.
void DovecotServer::fixOwner(const QString& path) const {
    if (const passwd* pw = getpwnam("dovecot"))
        [[maybe_unused]] int rc = ::chown(path.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid);
}

// Follows the Maildir++ layout: INBOX is the root itself, and other mailboxes are dot-folders
// beside each other in it, with "/" turned into ".". "INBOX/Sub" becomes Maildir/.INBOX.Sub. The
// name has to be in the server's modified UTF-7, which is plain ASCII and so passes through
// Latin-1 unchanged.
QString DovecotServer::maildir(const QByteArray& mailbox) const {
    const QString root = dir_.path() + "/home/ivan/Maildir";
    if (mailbox == "INBOX")
        return root;
    QByteArray n = mailbox;
    n.replace('/', '.');
    return root + "/." + QString::fromLatin1(n);
}

void DovecotServer::createMailbox(const QByteArray& mailbox) {
    const QString m = maildir(mailbox);
    for (const char* sub : {"cur", "new", "tmp"}) {
        QDir().mkpath(m + "/" + sub);
        fixOwner(m + "/" + sub);
    }
    writeFile(m + "/maildirfolder", {});
    fixOwner(m + "/maildirfolder");
    // mkpath() made this parent as root on the way to cur, so it needs the new owner as well.
    fixOwner(m);
}

// The file goes straight into cur, because flags are part of the file name there. The third
// message of a server, delivered as seen, is named <seconds>.M3P<pid>.vorttest:2,S; the counter
// keeps names apart within one second. A missing mailbox is created on the way.
QString DovecotServer::deliver(const QByteArray& mailbox, const QByteArray& message, bool seen) {
    const QString m = maildir(mailbox);
    if (!QFileInfo::exists(m + "/cur"))
        createMailbox(mailbox);
    const QString name = QStringLiteral("%1.M%2P%3.vorttest:2,%4")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++seq_)
                             .arg(::getpid())
                             .arg(seen ? QStringLiteral("S") : QString());
    const QString path = m + "/cur/" + name;
    writeFile(path, message);
    fixOwner(path);
    return path;
}

QList<bool> DovecotServer::seenFlags(const QByteArray& mailbox) const {
    QList<bool> out;
    const QString m = maildir(mailbox);
    for (const char* sub : {"cur", "new"}) {
        const QStringList files = QDir(m + "/" + sub).entryList(QDir::Files, QDir::Name);
        for (const QString& f : files) {
            // Looking only behind ":2," keeps an S in the base name from counting as a flag:
            // "…:2,FS" is seen, and a name without the marker is unseen.
            const int i = f.indexOf(QStringLiteral(":2,"));
            out << (i >= 0 && f.mid(i + 3).contains(QLatin1Char('S')));
        }
    }
    return out;
}

void DovecotServer::removeMessage(const QString& path) {
    if (QFile::exists(path)) {
        QFile::remove(path);
        return;
    }
    // dovecot renames files when it changes their flags: find it by its unique base.
    const QFileInfo fi(path);
    // The part before the colon stays the same when flags change: "…vorttest:2," and
    // "…vorttest:2,S" share one base. The path ends in cur/<name>, so "/.." below is the mailbox
    // folder and the search takes in both cur and new.
    const QString base = fi.fileName().section(QLatin1Char(':'), 0, 0);
    QDirIterator it(fi.dir().absolutePath() + "/..", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName().startsWith(base))
            QFile::remove(f);
    }
}

void DovecotServer::recreateMailbox(const QByteArray& mailbox) {
    // Dovecot keeps its UID list inside the maildir here, so removing the whole folder also makes
    // it forget the old UIDs and UIDVALIDITY.
    QDir(maildir(mailbox)).removeRecursively();
    // A new UIDVALIDITY needs a clock tick on some dovecot builds.
    QThread::msleep(1100);
    createMailbox(mailbox);
}

// ---- SMTP ----

std::unique_ptr<SmtpServer> SmtpServer::start(QString* whyNot, qint64 dataLimit) {
    auto fail = [whyNot](const QString& why) {
        *whyNot = why;
        return std::unique_ptr<SmtpServer>();
    };
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return fail(QStringLiteral("/usr/bin/python3 is missing"));
    // Importing the module is the whole check: without aiosmtpd Python ends with a non-zero exit
    // code.
    if (!run(python, {"-c", "import aiosmtpd"}, QDir::tempPath()))
        return fail(QStringLiteral("python3-aiosmtpd is not installed"));
    std::unique_ptr<SmtpServer> s(new SmtpServer);
    const QString d = s->dir_.path();
    if (!makeTestCertificates(d, whyNot))
        return nullptr;
    QDir().mkpath(d + "/out");
    for (int attempt = 0; attempt < 5; ++attempt) {
        s->tlsPort_ = freeTcpPort();
        s->startTlsPort_ = freeTcpPort();
        s->proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        s->proc_.setProcessChannelMode(QProcess::MergedChannels);
        // The script takes its arguments by position, so this order must stay in step with
        // smtp_server.py.
        s->proc_.start(python, {QStringLiteral(MAIL_TESTS_DIR "/smtp_server.py"), d + "/out", d + "/server.pem",
                                d + "/server-key.pem", s->user(), s->password(), s->token(),
                                QString::number(s->tlsPort_), QString::number(s->startTlsPort_),
                                QString::number(dataLimit)});
        if (!s->proc_.waitForStarted(10000))
            break;
        QByteArray out;
        QDeadlineTimer deadline(30000);
        // The script reports that it listens by printing READY. Output is gathered across reads,
        // since the word may come in two pieces, and its tail serves as the reason when the start
        // fails.
        while (!deadline.hasExpired() && s->proc_.state() == QProcess::Running && !out.contains("READY")) {
            s->proc_.waitForReadyRead(200);
            out += s->proc_.readAll();
        }
        if (out.contains("READY"))
            return s;
        stopProcess(s->proc_);
        *whyNot = QStringLiteral("the SMTP test server did not come up: ") + QString::fromUtf8(out.right(800));
    }
    return nullptr;
}

SmtpServer::~SmtpServer() { stopProcess(proc_); }

// Goes by file name, and a file that cannot be opened is left out.
QList<QByteArray> SmtpServer::received() const {
    QList<QByteArray> out;
    const QString d = dir_.path() + "/out";
    for (const QString& f : QDir(d).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile file(d + "/" + f);
        if (file.open(QIODevice::ReadOnly))
            out << file.readAll();
    }
    return out;
}

// The message as Python's email package reads it: one JSON object with the headers, the text
// alternatives, the inline parts' Content-IDs and the attachments (name, size, bytes as hex).
QJsonObject parsedByPythonEmail(const QByteArray& source)
{
    vort::test::TempDir dir;
    QFile f(dir.file("m.eml"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(source);
    f.close();
    // Attachments are tested first, so an attached text file is not taken for the body. Only the
    // first plain and the first HTML part are kept, and decode=True undoes the transfer encoding
    // before the bytes are written as hex.
    static const char* script = R"(
import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
out = {'subject': str(m['subject']), 'from': str(m['from']), 'to': str(m['to']), 'plain': None, 'html': None,
       'inline': [], 'attachments': [], 'defects': len(m.defects)}
for part in m.walk():
    out['defects'] += len(part.defects)
    if part.is_multipart():
        continue
    if part.get_content_disposition() == 'attachment':
        data = part.get_payload(decode=True)
        out['attachments'].append({'name': part.get_filename(), 'hex': data.hex()})
    elif part.get_content_type() == 'text/plain' and out['plain'] is None:
        out['plain'] = part.get_content()
    elif part.get_content_type() == 'text/html' and out['html'] is None:
        out['html'] = part.get_content()
    elif part.get_content_maintype() == 'image':
        out['inline'].append(str(part['content-id']).strip('<>'))
print(json.dumps(out))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), f.fileName()});
    // EXPECT is used because ASSERT works only in functions that return void. After a failure the
    // function goes on, and output that is not JSON gives an empty object.
    EXPECT_TRUE(py.waitForFinished(30000)) << "python3 is needed to judge the message";
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}


} // namespace vort::test
