/*
 * Talks IMAP and SMTP to a mail server through vmime and turns the answers into the program's own
 * structures. Both sessions connect through connectService, which sets up TLS, the certificate
 * check, time-outs and login, and reports failure as a MailError. An IMAP call then sends its
 * command on the raw connection, checks the tagged status and walks vmime's parse tree, copying
 * results out before the response that owns them goes. connect() must come first; a library error
 * during a command closes the session, while a refusal by the server leaves it open.
 */
#include "online/mail/MailSession.h"

#include <vmime/vmime.hpp>
#include <vmime/net/imap/IMAPCommand.hpp>
#include <vmime/net/imap/IMAPConnection.hpp>
#include <vmime/net/imap/IMAPParser.hpp>
#include <vmime/net/imap/IMAPStore.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/sasl/SASLMechanismFactory.hpp>
#include <vmime/security/sasl/XOAuth2SASLAuthenticator.hpp>
#include <vmime/security/sasl/XOAuth2SASLMechanism.hpp>
#include <vmime/security/sasl/defaultSASLAuthenticator.hpp>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace vort::mail {

namespace imap = vmime::net::imap;
using P = imap::IMAPParser;

// Builds an IMAP UID set with runs folded into ranges: 7, 3, 5, 4, 5 sorts to 3, 4, 5, 7 and gives
// "3:5,7". An empty list gives empty text, which is no valid set, so callers test for that before
// building a command.
QByteArray uidSetText(std::vector<quint32> uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QByteArray out;
    for (size_t i = 0; i < uids.size();) {
        size_t j = i;
        // j ends on the last UID of the run that starts at i. The input has to be sorted and free
        // of duplicates, or a run would break in the middle.
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1)
            ++j;
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(uids[i]);
        if (j > i)
            out += ':' + QByteArray::number(uids[j]);
        i = j + 1;
    }
    return out;
}

namespace {

const char* const kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// vmime needs its platform handler before it is used. call_once lets sessions be made from several
// threads, and the mechanism is registered only if the factory does not list it yet.
void initVmime() {
    static std::once_flag once;
    std::call_once(once, [] {
        vmime::platform::setHandler<vmime::platforms::posix::posixHandler>();
        auto* f = vmime::security::sasl::SASLMechanismFactory::getInstance();
        if (!f->isMechanismSupported("XOAUTH2"))
            f->registerMechanism<vmime::security::sasl::XOAuth2SASLMechanism>("XOAUTH2");
    });
}

// Checks the chain against the system bundle (and the configured extra CA) with OpenSSL, host
// name or IP included; a failure goes to the decision callback, which may accept it.
class TCertVerifier : public vmime::security::cert::certificateVerifier {
public:
    TCertVerifier(QString host, QString caFile, CertificateDecision decide)
        : host_(std::move(host)), caFile_(std::move(caFile)), decide_(std::move(decide)) {}

    // Returning accepts the certificate and throwing ends the handshake. The host name is checked
    // against host_, the configured server, not against the name vmime passes in.
    void verify(vmime::shared_ptr<vmime::security::cert::certificateChain> chain,
                const vmime::string& /*hostname*/) override {
        std::vector<X509*> certs;
        for (size_t i = 0; i < chain->getCount(); ++i) {
            auto x = vmime::dynamicCast<vmime::security::cert::X509Certificate>(chain->getAt(i));
            // Certificates of another type are skipped, so certs[0] is the first X.509 one, and
            // certs can end up empty even for a chain that is not.
            if (!x)
                continue;
            std::string der;
            vmime::utility::outputStreamStringAdapter os(der);
            x->write(os, vmime::security::cert::X509Certificate::FORMAT_DER);
            // d2i_X509 moves the pointer it is given, hence a separate p. A certificate OpenSSL
            // cannot read is left out.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
            if (X509* c = d2i_X509(nullptr, &p, long(der.size())))
                certs.push_back(c);
        }
        QString status;
        QByteArray fingerprint;
        if (certs.empty()) {
            status = QStringLiteral("Сервер не прислал сертификат");
        } else {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            // The SHA-256 of the server's own certificate, 32 raw bytes, lets the decision
            // callback recognise exactly this certificate.
            X509_digest(certs[0], EVP_sha256(), md, &n);
            fingerprint = QByteArray(reinterpret_cast<const char*>(md), int(n));
            status = check(certs);
        }
        // Freed before the callback and the throw, so that no way out of the method leaks them.
        // The fingerprint is already a copy.
        for (X509* c : certs)
            X509_free(c);
        if (status.isEmpty())
            return;
        // Without a callback every failure is final; with one, a true answer accepts the
        // certificate despite the status.
        if (decide_ && decide_({host_, status, fingerprint}))
            return;
        throw vmime::security::cert::certificateException(status.toStdString());
    }

private:
    // Returns an empty string when the chain and the name hold, else OpenSSL's reason. verify
    // relies on empty meaning success.
    QString check(const std::vector<X509*>& certs) const {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_load_file(store, kSystemCaBundle);
        if (!caFile_.isEmpty())
            X509_STORE_load_file(store, caFile_.toLocal8Bit().constData());
        // The other certificates the server sent only help to build a path to a trusted root;
        // being sent does not make them trusted. The stack borrows them, and verify frees them.
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        for (size_t i = 1; i < certs.size(); ++i)
            sk_X509_push(untrusted, certs[i]);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, certs[0], untrusted);
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
        const QByteArray h = host_.toUtf8();
        // A host that parses as an IP address is matched against the certificate's IP entries,
        // anything else against its host names.
        if (QHostAddress(host_).isNull())
            X509_VERIFY_PARAM_set1_host(param, h.constData(), size_t(h.size()));
        else
            X509_VERIFY_PARAM_set1_ip_asc(param, h.constData());
        QString status;
        if (X509_verify_cert(ctx) != 1)
            status = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx)));
        // The context refers to the store and the stack, so it goes first. sk_X509_free releases
        // the stack alone, not the certificates in it.
        X509_STORE_CTX_free(ctx);
        sk_X509_free(untrusted);
        X509_STORE_free(store);
        return status;
    }

    QString host_, caFile_;
    CertificateDecision decide_;
};

// The clock restarts with each resetTimeOut, so ms_ limits the time since the last reset, not the
// length of a whole operation.
class TTimeout : public vmime::net::timeoutHandler {
public:
    TTimeout(int ms, const std::atomic<bool>* cancel) : ms_(ms), cancel_(cancel) { resetTimeOut(); }
    bool isTimeOut() override {
        // Cancelling is reported as a time-out, which makes a waiting vmime call give up without a
        // separate way to interrupt it.
        if (cancel_ && cancel_->load())
            return true;
        return std::chrono::steady_clock::now() - start_ > std::chrono::milliseconds(ms_);
    }
    void resetTimeOut() override { start_ = std::chrono::steady_clock::now(); }
    // False tells vmime to abandon the operation with an exception; true would make it go on
    // waiting.
    bool handleTimeOut() override { return false; }

private:
    int ms_;
    const std::atomic<bool>* cancel_;
    std::chrono::steady_clock::time_point start_;
};

// Each handler gets its own clock, but they share the one cancel flag. Only its address is kept,
// so the flag must outlive the service.
class TTimeoutFactory : public vmime::net::timeoutHandlerFactory {
public:
    TTimeoutFactory(int ms, const std::atomic<bool>* cancel) : ms_(ms), cancel_(cancel) {}
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override {
        return vmime::make_shared<TTimeout>(ms_, cancel_);
    }

private:
    int ms_;
    const std::atomic<bool>* cancel_;
};

class TProgressAdapter : public vmime::utility::progressListener {
public:
    explicit TProgressAdapter(const Progress& p) : p_(p) {}
    void start(const size_t total) override { total_ = total; }
    void progress(const size_t current, const size_t total) override {
        // When a step reports no total, the one given to start() stands in for it.
        if (p_)
            p_(current, total ? total : total_);
    }
    void stop(const size_t total) override {
        // Ends with current equal to total, so that a progress display finishes full.
        if (p_)
            p_(total, total);
    }

private:
    // A reference, so the callback must outlive the adapter; send() keeps both for the length of
    // one call.
    const Progress& p_;
    size_t total_ = 0;
};

// The part of an error text worth showing: vmime's own words, never the credentials.
QString libraryText(const std::exception& e) {
    QString t = QString::fromUtf8(e.what());
    if (auto* ve = dynamic_cast<const vmime::exception*>(&e)) {
        // vmime wraps the cause in a more general exception, so the text of the one directly
        // inside is added after a colon.
        if (ve->other())
            t += QStringLiteral(": ") + QString::fromUtf8(ve->other()->what());
    }
    return t;
}

// The reason in the user's words where it is known; the library's own text only as a last resort.
QString errorText(const std::exception& e) {
    bool certificate = false, authentication = false, timedOut = false;
    // The telling type may sit deep in the chain, for example a certificate error inside a
    // connection error, so each nested exception is tested. The walk ends at one that is not
    // vmime's or has nothing inside.
    for (const std::exception* x = &e; x;) {
        certificate = certificate || dynamic_cast<const vmime::security::cert::certificateException*>(x);
        authentication = authentication || dynamic_cast<const vmime::exceptions::authentication_error*>(x)
                         || dynamic_cast<const vmime::exceptions::authentication_exception*>(x);
        timedOut = timedOut || dynamic_cast<const vmime::exceptions::operation_timed_out*>(x);
        auto* ve = dynamic_cast<const vmime::exception*>(x);
        x = ve ? ve->other() : nullptr;
    }
    return MailFailureReason(libraryText(e), certificate, authentication, timedOut);
}

// Shared by connectFailureText and MailFailureReason, so that the same cause reads the same
// whichever of them finds it.
const QString kRefused = QStringLiteral("сервер отклонил подключение (проверьте адрес и порт сервера)");
const QString kTimedOut = QStringLiteral("сервер не ответил за отведённое время");
const QString kNoName = QStringLiteral("имя сервера не найдено (проверьте адрес сервера)");

// Why a connection failed. vmime reports a refused socket as timed out, so a failure at the socket
// level is looked at once more with a plain connect of our own.
QString connectFailureText(const MailServer& s, const std::exception& e) {
    bool socketLevel = false;
    for (const std::exception* x = &e; x;) {
        socketLevel = socketLevel || dynamic_cast<const vmime::exceptions::connection_error*>(x);
        auto* ve = dynamic_cast<const vmime::exception*>(x);
        x = ve ? ve->other() : nullptr;
    }
    // The range test protects the cast to quint16, where 65536 would turn into port 0.
    if (socketLevel && s.port > 0 && s.port < 65536) {
        QTcpSocket probe;
        probe.connectToHost(s.host, quint16(s.port));
        // The second look waits between one and five seconds: a time-out of 30000 ms is cut to
        // 5000, one of 200 raised to 1000. A failing connect can take that much longer to report.
        if (!probe.waitForConnected(std::clamp(s.timeoutMs, 1000, 5000))) {
            switch (probe.error()) {
            case QAbstractSocket::ConnectionRefusedError: return kRefused;
            case QAbstractSocket::HostNotFoundError: return kNoName;
            case QAbstractSocket::SocketTimeoutError: return kTimedOut;
            default: break;
            }
        }
        probe.abort();
    }
    // Reached when the failure was not at the socket, the probe got through, or it failed for some
    // other reason; the original exception then decides.
    return errorText(e);
}

// In Automatic mode the port decides: for IMAP, 993 means TLS from the first byte, while 143 means
// a plain start that configure then requires to be upgraded.
bool tlsImplicit(const MailServer& s, int wellKnownTlsPort) {
    switch (s.tls) {
    case TlsMode::Implicit:
        return true;
    case TlsMode::StartTls:
        return false;
    case TlsMode::Automatic:
        return s.port == wellKnownTlsPort;
    }
    return false;
}

// Sets up a service (store or transport) of the session with TLS required, verification,
// time-outs and the login.
// A password login offers only PLAIN and LOGIN: a server that also lists XOAUTH2 must not be
// sent the password as a bearer token, and the order stays predictable.
class TPasswordAuthenticator : public vmime::security::sasl::defaultSASLAuthenticator {
public:
    const std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>> getAcceptableMechanisms(
        const std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>>& available,
        vmime::shared_ptr<vmime::security::sasl::SASLMechanism>) const override {
        std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>> out;
        // The outer loop runs over the wanted names, so PLAIN comes before LOGIN whatever order
        // the server lists them in. If it offers neither, the list is empty and no other mechanism
        // is tried.
        for (const char* want : {"PLAIN", "LOGIN"})
            for (const auto& m : available)
                if (m->getName() == want)
                    out.push_back(m);
        return out;
    }
};

// A token takes precedence over a password, the same choice configure makes. Exclusive mode offers
// XOAUTH2 alone, so a token login does not slide into a password mechanism.
vmime::shared_ptr<vmime::security::authenticator> authenticatorFor(const MailServer& s) {
    if (!s.oauthToken.isEmpty())
        return vmime::make_shared<vmime::security::sasl::XOAuth2SASLAuthenticator>(
            vmime::security::sasl::XOAuth2SASLAuthenticator::MODE_EXCLUSIVE);
    return vmime::make_shared<TPasswordAuthenticator>();
}

void configure(vmime::net::service& svc, const MailServer& s, bool implicit) {
    svc.setProperty("server.address", s.host.toStdString());
    svc.setProperty("server.port", s.port);
    svc.setProperty("auth.username", s.user.toStdString());
    if (!s.oauthToken.isEmpty()) {
        svc.setProperty("auth.accesstoken", s.oauthToken.toStdString());
        svc.setProperty("options.sasl", true);
        // Without this a failed SASL login would be followed by the protocol's older login
        // command.
        svc.setProperty("options.sasl.fallback", false);
    } else {
        svc.setProperty("auth.password", s.password.toStdString());
        svc.setProperty("options.sasl", true);
        svc.setProperty("options.sasl.fallback", false);
    }
    // A plain scheme starts unencrypted and is upgraded. "required" makes the connection fail when
    // the server offers no upgrade, rather than sending the login in the clear.
    if (!implicit) {
        svc.setProperty("connection.tls", true);
        svc.setProperty("connection.tls.required", true);
    }
    svc.setCertificateVerifier(vmime::make_shared<TCertVerifier>(s.host, s.caFile, s.decide));
    svc.setTimeoutHandlerFactory(vmime::make_shared<TTimeoutFactory>(s.timeoutMs, s.cancel));
}

vmime::shared_ptr<vmime::net::session> newSession() {
    initVmime();
    auto sess = vmime::net::session::create();
    auto tls = vmime::make_shared<vmime::net::tls::TLSProperties>();
    // TLS 1.2 and 1.3 only (GnuTLS priority string).
    tls->setCipherSuite("SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:%PROFILE_MEDIUM");
    sess->setTLSProperties(tls);
    return sess;
}

// The session a service lives in and its connection, as IMAP and SMTP set them up alike: the
// scheme by where TLS comes first, the server's security, then get makes the store or the
// transport and ready prepares it for connecting.
struct ServiceKind {
    const char* name;        // "IMAP", "SMTP"
    const char* plain;       // URL schemes
    const char* secure;
    int implicitTlsPort;     // the well-known port where TLS comes first
};

// session is an output: the caller keeps it beside the returned service. get and ready hold what
// differs between a store and a transport, so the order of the steps is written once.
template <class Get, class Ready>
auto connectService(const MailServer& server, const ServiceKind& kind, vmime::shared_ptr<vmime::net::session>& session,
                    Get get, Ready ready) {
    try {
        session = newSession();
        const bool implicit = tlsImplicit(server, kind.implicitTlsPort);
        vmime::utility::url url(implicit ? kind.secure : kind.plain, server.host.toStdString(), server.port);
        auto svc = get(*session, url, authenticatorFor(server));
        // The properties, verifier and time-outs are used while connecting, so they must be set
        // before connect(). ready runs after configure and can add to its settings.
        configure(*svc, server, implicit);
        ready(*svc);
        svc->connect();
        return svc;
    } catch (const std::exception& e) {
        // The values go into one arg call, so a "%1" inside the reason is left as it is instead of
        // being filled in.
        throw MailError(QStringLiteral("Не удалось подключиться к серверу %1 %2: %3")
                            .arg(QLatin1String(kind.name), server.host, connectFailureText(server, e)));
    }
}

// The member is cleared first, so the session reads as closed even when the goodbye fails; a
// failed goodbye changes nothing for the caller.
template <class Service>
void disconnectQuietly(vmime::shared_ptr<Service>& service) {
    auto s = std::exchange(service, nullptr);
    try {
        if (s && s->isConnected())
            s->disconnect();
    } catch (...) {
    }
}

// Makes an IMAP quoted string: a"b becomes "a\"b". A line break would end the command and let the
// rest of the name run as another one, and neither it nor a null byte can be escaped, so such
// names are refused.
QByteArray quoted(const QByteArray& s) {
    if (s.contains('\r') || s.contains('\n') || s.contains('\0'))
        throw MailError(QStringLiteral("Недопустимое имя папки"));
    QByteArray out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Gives the spelling IMAP uses in commands, so the result can be passed back to uidStore. An empty
// result means there is no name to show, and summariesOf leaves it out.
QString flagText(const P::flag* f) {
    switch (f->type()) {
    case P::flag::ANSWERED: return QStringLiteral("\\Answered");
    case P::flag::FLAGGED: return QStringLiteral("\\Flagged");
    case P::flag::DELETED: return QStringLiteral("\\Deleted");
    case P::flag::SEEN: return QStringLiteral("\\Seen");
    case P::flag::DRAFT: return QStringLiteral("\\Draft");
    case P::flag::UNKNOWN:
        // "\Recent" and other system flags come lower-cased.
        if (f->name() == "recent")
            return QStringLiteral("\\Recent");
        return f->name().empty() ? QString() : QStringLiteral("\\") + QString::fromStdString(f->name());
    case P::flag::KEYWORD_OR_EXTENSION:
        // Keywords set by users or mail programs have no backslash, unlike system flags.
        return f->flag_keyword() ? QString::fromStdString(f->flag_keyword()->value()) : QString();
    default:
        return {};
    }
}

// A missing string and IMAP's NIL both become an empty one.
QString xstr(const P::xstring* s) { return s && !s->isNIL() ? QString::fromStdString(s->value()) : QString(); }

// A filename parameter: RFC 2231 continuations are not split by IMAP, so decode the common
// encoded forms through vmime's word decoder.
QString decodeParamValue(const std::string& key, const std::string& value) {
    // The extended form has two apostrophes. In utf-8'ru'%D0%9F they stand at 5 and 8, so the
    // charset is "utf-8" and the bytes after 8 decode to "П".
    if (key.size() && key.back() == '*') {
        // charset'lang'percent-encoded
        const size_t a = value.find('\''), b = a == std::string::npos ? a : value.find('\'', a + 1);
        if (b != std::string::npos) {
            const std::string cs = value.substr(0, a);
            const QByteArray raw = QByteArray::fromPercentEncoding(QByteArray::fromStdString(value.substr(b + 1)));
            vmime::string out;
            try {
                vmime::charset::convert(raw.toStdString(), out, vmime::charset(cs), vmime::charset("utf-8"));
                return QString::fromStdString(out);
            } catch (...) {
                // A charset vmime does not know or cannot convert: the bytes are read as UTF-8, so
                // that a name still comes out.
                return QString::fromUtf8(raw);
            }
        }
    }
    // Plain values and those without both apostrophes come here; encoded words such as
    // =?utf-8?B?...?= are decoded, other text is kept.
    vmime::text t;
    t.parse(value);
    return QString::fromStdString(t.getConvertedText(vmime::charset("utf-8")));
}

QString paramName(const P::body_fld_param* params, const char* wanted) {
    if (!params)
        return {};
    for (const P::body_fld_param_item* it : params->items()) {
        if (!it)
            continue;
        if (!it->string1() || !it->string2())
            continue;
        // Parameter names ignore case, so the key is compared in lower case. The first match in
        // the server's order wins.
        std::string k = it->string1()->value();
        std::transform(k.begin(), k.end(), k.begin(), ::tolower);
        const std::string w = wanted;
        if (k == w || k == w + "*" || k == w + "*0" || k == w + "*0*")
            return decodeParamValue(k.back() == '*' ? k : k, it->string2()->value());
    }
    return {};
}

// Gathers attachment names from the structure alone, so a list of messages can show them without
// fetching any body. Containers add nothing themselves; their children are visited in order.
void collectAttachments(const P::xbody* body, QStringList& out) {
    if (!body)
        return;
    if (const P::body_type_mpart* mp = body->body_type_mpart()) {
        for (const P::xbody* b : mp->list())
            collectAttachments(b, out);
        return;
    }
    const P::body_type_1part* one = body->body_type_1part();
    if (!one)
        return;
    const P::body_fields* fields = nullptr;
    bool isText = false;
    // The three kinds of single part keep their parameters in different nodes; fields stays null
    // if none of them is present.
    if (one->body_type_basic())
        fields = one->body_type_basic()->body_fields();
    else if (one->body_type_text()) {
        fields = one->body_type_text()->body_fields();
        isText = true;
    } else if (one->body_type_msg()) {
        fields = one->body_type_msg()->body_fields();
    }
    QString name;
    bool attachment = false;
    if (const P::body_ext_1part* ext = one->body_ext_1part()) {
        if (const P::body_fld_dsp* dsp = ext->body_fld_dsp()) {
            attachment = xstr(dsp->str()).compare(QStringLiteral("attachment"), Qt::CaseInsensitive) == 0;
            name = paramName(dsp->body_fld_param(), "filename");
        }
    }
    // The disposition's filename comes first, the Content-Type name second, the same order the
    // parser of whole messages uses.
    if (name.isEmpty() && fields)
        name = paramName(fields->body_fld_param(), "name");
    // A named part counts whatever its disposition, an inline picture included. A nameless one
    // counts only if it is marked as an attachment and is not text: a nameless attached PDF gives
    // "noname", a nameless text part nothing.
    if (!name.isEmpty() || (attachment && !isText))
        out << (name.isEmpty() ? QStringLiteral("noname") : name);
}

// The messages' items of an answer's FETCH data, in order.
std::vector<const P::msg_att*> fetchedOf(const P::response& resp) {
    std::vector<const P::msg_att*> out;
    for (const P::continue_req_or_response_data* d : resp.continue_req_or_response_data()) {
        const P::message_data* md = d && d->response_data() ? d->response_data()->message_data() : nullptr;
        // A server may slip other untagged data, such as a new message count, between the FETCH
        // lines; it is passed over.
        if (md && md->type() == P::message_data::FETCH && md->msg_att())
            out.push_back(md->msg_att());
    }
    return out;
}

// An answer's mailbox data of one kind (LIST, LSUB, SEARCH), in order.
std::vector<const P::mailbox_data*> mailboxDataOf(const P::response& resp, P::mailbox_data::Type type) {
    std::vector<const P::mailbox_data*> out;
    for (const P::continue_req_or_response_data* d : resp.continue_req_or_response_data()) {
        const P::mailbox_data* md = d && d->response_data() ? d->response_data()->mailbox_data() : nullptr;
        if (md && md->type() == type)
            out.push_back(md);
    }
    return out;
}

// 0 stands for "no UID", which is free for that use because IMAP UIDs start at 1.
quint32 uidOf(const P::msg_att_item* it) {
    return it->unique_id() ? quint32(it->unique_id()->value()) : 0u;
}

// The summaries of a FETCH (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER] BODYSTRUCTURE) answer.
std::vector<ImapSummary> summariesOf(const P::response& resp) {
    std::vector<ImapSummary> out;
    for (const P::msg_att* att : fetchedOf(resp)) {
        ImapSummary s;
        bool hasStructure = false;
        for (const P::msg_att_item* it : att->items()) {
            if (!it)
                continue;
            // The server chooses the order of the items, so each is sorted by its type rather than
            // by its place in the request.
            switch (it->type()) {
            case P::msg_att_item::UID:
                s.uid = uidOf(it);
                break;
            case P::msg_att_item::FLAGS:
                if (it->flag_list())
                    for (const P::flag* f : it->flag_list()->flags())
                        if (const QString t = f ? flagText(f) : QString(); !t.isEmpty())
                            s.flags << t;
                break;
            case P::msg_att_item::RFC822_SIZE:
                s.size = it->number() ? quint64(it->number()->value()) : 0;
                break;
            case P::msg_att_item::BODY_SECTION:
            // A header requested as a section and one sent in the older RFC822.HEADER form end up
            // in the same field. NIL leaves it empty.
            case P::msg_att_item::RFC822_HEADER:
                if (it->nstring() && !it->nstring()->isNIL())
                    s.header = QByteArray::fromStdString(it->nstring()->value());
                break;
            case P::msg_att_item::BODY_STRUCTURE:
                // Tells a message without attachments from one whose structure did not arrive; in
                // both cases the list of names is empty.
                hasStructure = it->body() != nullptr;
                collectAttachments(it->body(), s.attachments);
                break;
            default:
                break;
            }
        }
        s.structureParsed = hasStructure;
        // A server may send flag changes of other messages unasked, without a UID. Such an entry
        // cannot be matched to a message and is dropped.
        if (s.uid)
            out.push_back(std::move(s));
    }
    return out;
}

// Puts vmime's parsed attribute back into its IMAP spelling, so callers compare text. An attribute
// not listed here comes through as vmime names it, after a backslash.
QString mailboxFlagText(const P::mailbox_flag* f) {
    switch (f->type()) {
    case P::mailbox_flag::NOSELECT: return QStringLiteral("\\Noselect");
    case P::mailbox_flag::NOINFERIORS: return QStringLiteral("\\Noinferiors");
    case P::mailbox_flag::MARKED: return QStringLiteral("\\Marked");
    case P::mailbox_flag::UNMARKED: return QStringLiteral("\\Unmarked");
    case P::mailbox_flag::HASCHILDREN: return QStringLiteral("\\HasChildren");
    case P::mailbox_flag::HASNOCHILDREN: return QStringLiteral("\\HasNoChildren");
    case P::mailbox_flag::SPECIALUSE_ALL: return QStringLiteral("\\All");
    case P::mailbox_flag::SPECIALUSE_ARCHIVE: return QStringLiteral("\\Archive");
    case P::mailbox_flag::SPECIALUSE_DRAFTS: return QStringLiteral("\\Drafts");
    case P::mailbox_flag::SPECIALUSE_FLAGGED: return QStringLiteral("\\Flagged");
    case P::mailbox_flag::SPECIALUSE_JUNK: return QStringLiteral("\\Junk");
    case P::mailbox_flag::SPECIALUSE_SENT: return QStringLiteral("\\Sent");
    case P::mailbox_flag::SPECIALUSE_TRASH: return QStringLiteral("\\Trash");
    case P::mailbox_flag::SPECIALUSE_IMPORTANT: return QStringLiteral("\\Important");
    default: return QString::fromStdString("\\" + f->name());
    }
}

// The mailboxes of a LIST answer.
std::vector<ImapMailbox> mailboxesOf(const P::response& resp) {
    std::vector<ImapMailbox> out;
    for (const P::mailbox_data* md : mailboxDataOf(resp, P::mailbox_data::LIST)) {
        if (!md->mailbox_list())
            continue;
        ImapMailbox m;
        // The name stays in the server's own bytes, undecoded, so that it can go back into SELECT
        // or COPY unchanged.
        m.name = QByteArray::fromStdString(md->mailbox_list()->mailbox()->name());
        // No character means a server without hierarchy, and the separator is then left unset.
        if (md->mailbox_list()->quoted_char())
            m.separator = QString(QChar(md->mailbox_list()->quoted_char()));
        if (const P::mailbox_flag_list* fl = md->mailbox_list()->mailbox_flag_list())
            for (const P::mailbox_flag* f : fl->flags())
                if (f)
                    m.flags << mailboxFlagText(f);
        out.push_back(m);
    }
    return out;
}

// A connection that gives one server answer and then ends, for reading answers from bytes.
class TAnswerSocket : public vmime::net::socket {
public:
    explicit TAnswerSocket(std::string data) : data_(std::move(data)) {}
    void connect(const vmime::string&, const vmime::port_t) override {}
    void disconnect() override {}
    bool isConnected() const override { return true; }
    bool waitForRead(const int) override { return true; }
    bool waitForWrite(const int) override { return true; }
    void receive(vmime::string& buffer) override {
        // Throwing at the end matters: a parser that wants more than the answer holds stops here
        // instead of asking forever.
        if (data_.empty())
            throw vmime::exceptions::socket_exception("end of answer");
        buffer.swap(data_);
        // The swap put the caller's old buffer into data_; without clearing, it would be served as
        // more of the answer.
        data_.clear();
    }
    size_t receiveRaw(vmime::byte_t* buffer, const size_t count) override {
        // Hands out at most count bytes and keeps the rest for the next call, so the answer may be
        // read in pieces of any size.
        const size_t n = std::min(count, data_.size());
        if (n == 0)
            throw vmime::exceptions::socket_exception("end of answer");
        std::copy(data_.begin(), data_.begin() + std::ptrdiff_t(n), buffer);
        data_.erase(0, n);
        return n;
    }
    void send(const vmime::string&) override {}
    void send(const char*) override {}
    void sendRaw(const vmime::byte_t*, const size_t) override {}
    size_t sendRawNonBlocking(const vmime::byte_t*, const size_t count) override { return count; }
    size_t getBlockSize() const override { return 16384; }
    unsigned int getStatus() const override { return 0; }
    const vmime::string getPeerName() const override { return "answer"; }
    const vmime::string getPeerAddress() const override { return "127.0.0.1"; }
    vmime::shared_ptr<vmime::net::timeoutHandler> getTimeoutHandler() override { return nullptr; }
    void setTracer(vmime::shared_ptr<vmime::net::tracer>) override {}
    vmime::shared_ptr<vmime::net::tracer> getTracer() override { return nullptr; }

private:
    std::string data_;
};

// What the IMAP and the SMTP session share: the server, the vmime session and the service
// connected in it (a store or a transport), closed when the session goes.
template <class Face, class Service>
class TVmimeService : public Face {
public:
    explicit TVmimeService(const MailServer& s) : server_(s) {}
    // By now the derived part is gone and its close() can no longer be called, so the service is
    // closed here directly.
    ~TVmimeService() override {
        try {
            disconnectQuietly(service_);
        } catch (...) {
        }
    }

protected:
    template <class Get, class Ready>
    void open(const ServiceKind& kind, Get get, Ready ready) {
        service_ = connectService(server_, kind, session_, get, ready);
    }

    // A copy, so the caller's settings may go or change. The cancel flag inside is still the
    // caller's own and must outlive the session.
    MailServer server_;
    vmime::shared_ptr<vmime::net::session> session_;
    // Declared after session_, so it is destroyed first, while the session it was made in still
    // exists.
    vmime::shared_ptr<Service> service_;
};

// vmime does the connecting, TLS and login; after that the commands are written by hand and sent
// on the store's own connection, which gives exact control over UIDs, flags and partial fetches.
// The commands on messages act on the mailbox chosen by the last select().
class TVmimeImapSession : public TVmimeService<IImapSession, vmime::net::store> {
public:
    using TVmimeService::TVmimeService;

    void connect() override {
        // Lets connect() be called again after a lost connection without leaving the old service
        // behind.
        close();
        open({"IMAP", "imap", "imaps", 993},
             [](vmime::net::session& s, const vmime::utility::url& url, auto auth) { return s.getStore(url, auth); },
             [](vmime::net::store&) {});
        // Taken anew each time, since every connect builds a new store with its own connection.
        conn_ = vmime::dynamicCast<imap::IMAPStore>(service_)->getConnection();
    }

    bool connected() const override { return service_ && service_->isConnected(); }

    void close() override {
        // The connection is let go before the store that it came from is disconnected.
        conn_.reset();
        disconnectQuietly(service_);
    }

    bool hasCapability(const QString& cap) override {
        need();
        return conn_->hasCapability(cap.toStdString());
    }

    std::vector<ImapMailbox> list() override {
        std::vector<ImapMailbox> out;
        auto resp = command("LIST \"\" \"*\"");
        out = mailboxesOf(*resp);
        // The second query only marks mailboxes already found by LIST. A subscription to one that
        // no longer exists matches nothing and adds no entry.
        auto lsub = command("LSUB \"\" \"*\"");
        for (const P::mailbox_data* md : mailboxDataOf(*lsub, P::mailbox_data::LSUB)) {
            if (!md->mailbox_list())
                continue;
            const QByteArray name = QByteArray::fromStdString(md->mailbox_list()->mailbox()->name());
            for (ImapMailbox& m : out)
                if (m.name == name)
                    m.subscribed = true;
        }
        return out;
    }

    void subscribe(const QByteArray& mailbox) override { command("SUBSCRIBE " + quoted(mailbox)); }

    // Reads the counters out of the untagged lines: "* 12 EXISTS" sets exists to 12 and "* OK
    // [UIDVALIDITY 17]" sets uidValidity to 17. What the server does not send keeps its default.
    ImapSelected select(const QByteArray& mailbox) override {
        auto resp = command("SELECT " + quoted(mailbox));
        ImapSelected r;
        for (const P::continue_req_or_response_data* d : resp->continue_req_or_response_data()) {
            if (!d)
                continue;
            const P::response_data* rd = d->response_data();
            if (!rd)
                continue;
            if (const P::mailbox_data* md = rd->mailbox_data()) {
                if (md->type() == P::mailbox_data::EXISTS && md->number())
                    r.exists = quint32(md->number()->value());
            } else if (const P::resp_cond_state* st = rd->resp_cond_state()) {
                const P::resp_text_code* code = st->resp_text() ? st->resp_text()->resp_text_code() : nullptr;
                // Codes without a number, such as the list of permanent flags, are passed over.
                if (!code || !code->nz_number())
                    continue;
                const quint32 v = quint32(code->nz_number()->value());
                if (code->type() == P::resp_text_code::UIDVALIDITY)
                    r.uidValidity = v;
                else if (code->type() == P::resp_text_code::UIDNEXT)
                    r.uidNext = v;
                else if (code->type() == P::resp_text_code::UNSEEN)
                    r.firstUnseen = v;
            }
        }
        selected_ = mailbox;
        return r;
    }

    std::vector<quint32> uidSearchAll() override { return search("UID SEARCH ALL"); }
    std::vector<quint32> uidSearchUnseen() override { return search("UID SEARCH UNSEEN"); }

    std::vector<ImapSummary> fetchSummaries(const std::vector<quint32>& uids) override {
        std::vector<ImapSummary> out;
        // An empty set would make an invalid command, so nothing is sent.
        if (uids.empty())
            return out;
        // PEEK keeps the messages unread. A UID no longer in the mailbox is simply missing from
        // the answer, so the result may be shorter than uids.
        auto resp = command("UID FETCH " + uidSetText(uids) + " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER] BODYSTRUCTURE)");
        out = summariesOf(*resp);
        return out;
    }

    // Without a callback one command brings the whole message. With one it comes in pieces: 600000
    // bytes arrive as 262144, 262144 and 75712, and the short last piece ends the loop.
    QByteArray fetchMessage(quint32 uid, const Progress& progress) override {
        if (!progress)
            return fetchSection(uid, "BODY.PEEK[]");
        // With a progress callback the message comes in pieces, so that a big one shows its way.
        const quint64 size = messageSize(uid);
        progress(0, size);
        QByteArray out;
        // The reserve is capped at 64 MiB, so a huge size claimed by the server does not claim
        // that much memory up front. A larger message still fits, as the array grows.
        out.reserve(qsizetype(std::min<quint64>(size, 64u << 20)));
        constexpr qsizetype kPiece = 256 * 1024;
        for (;;) {
            // Looked at before each piece, so a cancel between two commands stops the download and
            // leaves the session open.
            if (server_.cancel && server_.cancel->load())
                throw MailError(QStringLiteral("Операция прервана"));
            // The offset is what has been received so far, so a piece shorter than asked for would
            // leave no gap: the second request reads "<262144.262144>".
            const QByteArray part =
                fetchSection(uid, "BODY.PEEK[]<" + QByteArray::number(out.size()) + '.' + QByteArray::number(kPiece) + '>');
            out += part;
            // The reported total never falls below the bytes received, even if the server gave a
            // size that is too small or 0.
            progress(quint64(out.size()), std::max<quint64>(size, quint64(out.size())));
            // Some servers answer NIL past the end, so a whole message ends the loop by its size.
            if (part.size() < kPiece || (size && quint64(out.size()) >= size))
                break;
        }
        return out;
    }

    // The UID is compared because the answer may carry FETCH lines of other messages, and only
    // after the item loop because UID and size come in either order.
    quint64 messageSize(quint32 uid) {
        auto resp = command("UID FETCH " + QByteArray::number(uid) + " (UID RFC822.SIZE)");
        for (const P::msg_att* att : fetchedOf(*resp)) {
            quint32 got = 0;
            quint64 size = 0;
            for (const P::msg_att_item* it : att->items()) {
                if (!it)
                    continue;
                if (it->type() == P::msg_att_item::UID)
                    got = uidOf(it);
                else if (it->type() == P::msg_att_item::RFC822_SIZE && it->number())
                    size = quint64(it->number()->value());
            }
            if (got == uid)
                return size;
        }
        throw MailError(QStringLiteral("Сообщение не найдено на сервере"));
    }

    // The message's body section; a partial fetch past the end is an empty section.
    QByteArray fetchSection(quint32 uid, const QByteArray& item) {
        auto resp = command("UID FETCH " + QByteArray::number(uid) + " (UID " + item + ')');
        for (const P::msg_att* att : fetchedOf(*resp)) {
            quint32 got = 0;
            QByteArray body;
            bool has = false;
            for (const P::msg_att_item* it : att->items()) {
                if (!it)
                    continue;
                if (it->type() == P::msg_att_item::UID)
                    got = uidOf(it);
                else if ((it->type() == P::msg_att_item::BODY_SECTION || it->type() == P::msg_att_item::RFC822)
                         && it->nstring() && !it->nstring()->isNIL()) {
                    body = QByteArray::fromStdString(it->nstring()->value());
                    // An empty body counts as found, a NIL one does not; has keeps the two apart,
                    // which the length of body could not.
                    has = true;
                }
            }
            if (got == uid && has)
                return body;
        }
        // The server answers OK even for a UID that does not exist, so a missing message shows
        // only as the absence of a matching line.
        throw MailError(QStringLiteral("Сообщение не найдено на сервере"));
    }

    void uidStore(const std::vector<quint32>& uids, char mode, const QStringList& flags) override {
        if (uids.empty())
            return;
        // '+' adds the flags, '-' removes them, and any other mode replaces the whole set. SILENT
        // spares the server from sending the new flags back.
        QByteArray item = mode == '+' ? "+FLAGS.SILENT" : mode == '-' ? "-FLAGS.SILENT" : "FLAGS.SILENT";
        command("UID STORE " + uidSetText(uids) + ' ' + item + " (" + flags.join(QLatin1Char(' ')).toLatin1() + ')');
    }

    void uidCopy(const std::vector<quint32>& uids, const QByteArray& dest) override {
        if (!uids.empty())
            command("UID COPY " + uidSetText(uids) + ' ' + quoted(dest));
    }

    // MOVE is an extension, so a caller should ask hasCapability first; a server without it
    // rejects the command and a MailError follows.
    void uidMove(const std::vector<quint32>& uids, const QByteArray& dest) override {
        if (!uids.empty())
            command("UID MOVE " + uidSetText(uids) + ' ' + quoted(dest));
    }

    // Removes those of the given messages that are marked \Deleted, while expunge() removes every
    // message so marked in the mailbox. This form needs the server's UIDPLUS extension.
    void uidExpunge(const std::vector<quint32>& uids) override {
        if (!uids.empty())
            command("UID EXPUNGE " + uidSetText(uids));
    }

    void expunge() override { command("EXPUNGE"); }

    // Does not go through command(), because the message travels as a literal: announce its
    // length, wait for the server's go-ahead, send the bytes, then read the final answer.
    quint32 append(const QByteArray& mailbox, const QStringList& flags, const QByteArray& message) override {
        need();
        QByteArray text = "APPEND " + quoted(mailbox);
        if (!flags.isEmpty())
            text += " (" + flags.join(QLatin1Char(' ')).toLatin1() + ')';
        // The length is in bytes and must match what is sent, or the server would take message
        // text for commands or wait for more.
        text += " {" + QByteArray::number(message.size()) + '}';
        try {
            conn_->sendCommand(imap::IMAPCommand::createCommand(text.toStdString()));
            std::unique_ptr<P::response> first(conn_->readResponse());
            bool go = false;
            for (const P::continue_req_or_response_data* d : first->continue_req_or_response_data())
                if (d && d->continue_req())
                    go = true;
            // A server that refuses, for instance because the mailbox does not exist, answers
            // without a "+" line. Sending the message then would feed it to the server as
            // commands.
            if (!go)
                throw MailError(QStringLiteral("Сервер не принял письмо в папку"));
            conn_->sendRaw(reinterpret_cast<const vmime::byte_t*>(message.constData()), size_t(message.size()));
            // This line end closes the command; it is not part of the message and not in the
            // announced length.
            conn_->sendRaw(reinterpret_cast<const vmime::byte_t*>("\r\n"), 2);
            std::unique_ptr<P::response> resp(conn_->readResponse());
            checkOk(resp.get(), "APPEND");
            // checkOk has already made sure that the chain up to resp_cond_state is there, so only
            // the text part still needs a test.
            const P::resp_text_code* code = resp->response_done()->response_tagged()->resp_cond_state()->resp_text()
                                                ? resp->response_done()->response_tagged()->resp_cond_state()->resp_text()->resp_text_code()
                                                : nullptr;
            // APPENDUID uidvalidity uid
            if (code && code->type() == P::resp_text_code::OTHER && code->atom()
                && QString::fromStdString(code->atom()->value()).compare(QStringLiteral("APPENDUID"), Qt::CaseInsensitive) == 0
                && code->text()) {
                // For "APPENDUID 17 42" the text is "17 42", and the second number, 42, is the new
                // message's UID.
                const QStringList parts = QString::fromStdString(code->text()->value()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (parts.size() >= 2)
                    return parts[1].toUInt();
            }
            // The message was stored, but the server did not say under which UID.
            return 0;
        } catch (const MailError&) {
            // A refusal by the server leaves the connection usable, so it passes without drop(),
            // unlike a library error.
            throw;
        } catch (const std::exception& e) {
            // After a failure in mid-command nobody knows what the next bytes on the connection
            // belong to, so it is not used again.
            drop();
            throw MailError(QStringLiteral("Ошибка IMAP: ") + errorText(e));
        }
    }

private:
    void need() {
        if (!connected())
            throw MailError(QStringLiteral("Нет подключения к серверу IMAP"));
    }

    // A lost connection leaves the session closed, so that the caller may connect again.
    void drop() { close(); }

    // Passes only a tagged OK. NO, BAD and an answer without a tagged status all throw, with the
    // server's own explanation when it gave one.
    static void checkOk(const P::response* resp, const char* what) {
        const P::response_done* done = resp->response_done();
        if (resp->isBad() || !done || !done->response_tagged() || !done->response_tagged()->resp_cond_state()
            || done->response_tagged()->resp_cond_state()->status() != P::resp_cond_state::OK) {
            QString detail;
            if (done && done->response_tagged() && done->response_tagged()->resp_cond_state()
                && done->response_tagged()->resp_cond_state()->resp_text())
                detail = QString::fromStdString(done->response_tagged()->resp_cond_state()->resp_text()->text());
            throw MailError(QStringLiteral("Сервер IMAP отклонил команду %1 %2").arg(QString::fromLatin1(what), detail).trimmed());
        }
    }

    std::unique_ptr<P::response> command(const QByteArray& text) {
        need();
        // Only the first word goes into error texts, which keeps folder names out of them: "UID
        // FETCH 5 ..." gives "UID", and "EXPUNGE", having no space, is taken whole.
        const QByteArray verb = text.left(text.indexOf(' ') > 0 ? text.indexOf(' ') : text.size());
        try {
            conn_->sendCommand(imap::IMAPCommand::createCommand(text.toStdString()));
            // readResponse hands over ownership of a raw pointer, so it is wrapped at once and
            // freed even when checkOk throws.
            std::unique_ptr<P::response> resp(conn_->readResponse());
            checkOk(resp.get(), verb.constData());
            return resp;
        } catch (const MailError&) {
            throw;
        } catch (const std::exception& e) {
            drop();
            throw MailError(QStringLiteral("Ошибка IMAP (%1): %2").arg(QString::fromLatin1(verb), errorText(e)));
        }
    }

    // The numbers of all SEARCH lines are joined in the server's order, which need not be
    // ascending. No match gives an empty list, not an error.
    std::vector<quint32> search(const QByteArray& text) {
        std::vector<quint32> out;
        auto resp = command(text);
        for (const P::mailbox_data* md : mailboxDataOf(*resp, P::mailbox_data::SEARCH))
            for (const P::nz_number* n : md->search_nz_number_list())
                if (n)
                    out.push_back(quint32(n->value()));
        return out;
    }

    // Set by connect() and empty after close(), so a method that uses it has to pass need() first.
    vmime::shared_ptr<imap::IMAPConnection> conn_;
    QByteArray selected_;
};

class TVmimeSmtpSession : public TVmimeService<ISmtpSession, vmime::net::transport> {
public:
    using TVmimeService::TVmimeService;

    void connect() override {
        close();
        // vmime's SMTP transport does not log in unless told to, hence the extra property. Port
        // 465 is the one where TLS comes first.
        open({"SMTP", "smtp", "smtps", 465},
             [](vmime::net::session& s, const vmime::utility::url& url, auto auth) { return s.getTransport(url, auth); },
             [](vmime::net::transport& t) { t.setProperty("options.need-authentication", true); });
    }

    void close() override { disconnectQuietly(service_); }

    void send(const QString& from, const QStringList& recipients, const QByteArray& message,
              const Progress& progress) override {
        if (!service_ || !service_->isConnected())
            throw MailError(QStringLiteral("Нет подключения к серверу SMTP"));
        try {
            // These are the envelope's recipients, independent of the message's headers, so a
            // blind-copy recipient can be served without being named in the text.
            vmime::mailboxList to;
            for (const QString& r : recipients)
                to.appendMailbox(vmime::make_shared<vmime::mailbox>(vmime::emailAddress(r.toStdString())));
            // Reads the message in place without copying it; the array outlives the call.
            vmime::utility::inputStreamByteBufferAdapter is(reinterpret_cast<const vmime::byte_t*>(message.constData()),
                                                            size_t(message.size()));
            TProgressAdapter pa(progress);
            // vmime takes a null listener as "no progress wanted".
            service_->send(vmime::mailbox(vmime::emailAddress(from.toStdString())), to, is, size_t(message.size()),
                             progress ? &pa : nullptr);
        } catch (const std::exception& e) {
            // After a failed send the server may still hold half a transaction, so the service is
            // closed and the caller must connect again before the next message.
            close();
            throw MailError(QStringLiteral("Ошибка отправки письма: ") + errorText(e));
        }
    }

};

} // namespace

ImapAnswer parseImapAnswer(const QByteArray& untagged) {
    initVmime();
    auto tag = vmime::make_shared<imap::IMAPTag>();
    std::string raw = untagged.toStdString();
    if (!raw.empty() && raw.back() != '\n')
        raw += "\r\n";
    // The parser reads until it meets a status line with its own tag, so one is added to the
    // untagged lines. Input without a final line end gets one first, or the two would run
    // together.
    raw += std::string(*tag) + " OK done\r\n";
    auto sock = vmime::make_shared<TAnswerSocket>(std::move(raw));
    P parser;
    parser.setTag(tag);
    parser.setSocket(sock);
    ImapAnswer out;
    try {
        std::unique_ptr<P::response> resp(parser.readResponse());
        // Each reader picks its own kind of line out of the same response, so the bytes may hold
        // FETCH data, LIST data or both.
        out.summaries = summariesOf(*resp);
        out.mailboxes = mailboxesOf(*resp);
    } catch (const vmime::exception& e) {
        // An answer cut off in the middle ends up here too, since the socket's "end of answer" is
        // a vmime exception.
        throw MailError(QStringLiteral("Ответ сервера IMAP не разобран: %1").arg(QString::fromStdString(e.what())));
    }
    return out;
}

// The session is not connected yet; the caller does that with connect().
std::unique_ptr<IImapSession> makeImapSession(const MailServer& server) {
    return std::make_unique<TVmimeImapSession>(server);
}

std::unique_ptr<ISmtpSession> makeSmtpSession(const MailServer& server) {
    return std::make_unique<TVmimeSmtpSession>(server);
}

// The exception types decide first, because they are surer than words. The words are matched in
// lower case against the usual English system and library messages, so a translated message falls
// through to the end.
QString MailFailureReason(const QString& libraryText, bool certificate, bool authentication, bool timedOut) {
    if (certificate)
        return QStringLiteral("сертификат сервера не прошёл проверку");
    if (authentication)
        return QStringLiteral("сервер не принял имя пользователя или пароль");
    const QString t = libraryText.toLower();
    // Tested before timedOut because vmime reports a refused socket as timed out: "Connection
    // refused" with timedOut set still gives the refusal.
    if (t.contains(QLatin1String("connection refused")))
        return kRefused;
    if (timedOut || t.contains(QLatin1String("timed out")) || t.contains(QLatin1String("timeout")))
        return kTimedOut;
    if (t.contains(QLatin1String("name or service not known")) || t.contains(QLatin1String("name resolution"))
        || t.contains(QLatin1String("no address associated")) || t.contains(QLatin1String("host not found"))
        || t.contains(QLatin1String("nodename nor servname")))
        return kNoName;
    if (t.contains(QLatin1String("network is unreachable")) || t.contains(QLatin1String("no route to host")))
        return QStringLiteral("сервер недоступен: нет маршрута в сети");
    if (t.contains(QLatin1String("connection reset")) || t.contains(QLatin1String("broken pipe")))
        return QStringLiteral("сервер разорвал соединение");
    // These loose words come last: a text such as "timeout during authentication" has already been
    // reported as a time-out above.
    if (t.contains(QLatin1String("authentication")))
        return QStringLiteral("сервер не принял имя пользователя или пароль");
    if (t.contains(QLatin1String("certificate")))
        return QStringLiteral("сертификат сервера не прошёл проверку");
    // An unrecognised text is returned as it came, in its original case.
    return libraryText;
}

} // namespace vort::mail
