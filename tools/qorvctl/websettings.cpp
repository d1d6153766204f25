/*
 * Builds the TLS context and user table that connections are served with, and keeps them in step
 * with the files on disk. WebConfigSource::Open loads once and fails if anything is wrong; Current
 * loads again at each call and keeps the former settings when the new ones are unusable. Both go
 * through Reload, which reads the files, compares them with the last good contents and calls
 * WebSettings::Make only on a change. A finished WebSettings changes only in its remembered
 * password outcomes, which its own mutex guards, so connections can share one.
 */
#include "websettings.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>

#include <qorv/wipe.h>

#include "bcrypthash.h"

namespace qorvctl {

namespace {

// Outcomes remembered, of each kind; beyond this many that memory starts
// afresh.
constexpr size_t kMaxRemembered = 256;

// Takes the oldest error in the thread's queue, then empties the queue so that leftovers do not
// turn up in a later, unrelated message.
std::string OpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code) return "no detail";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Reads PEM straight from the string's memory without copying it, so the string must outlive this
// object and stay unchanged meanwhile.
struct BioOf {
    explicit BioOf(const std::string& text) : bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))) {}
    ~BioOf() { BIO_free(bio); }
    BioOf(const BioOf&) = delete;
    BioOf& operator=(const BioOf&) = delete;
    BIO* bio;
};

// Binary mode keeps the bytes as they are on disk, which Reload's comparison relies on. An empty
// file is read as empty contents and left for the parsers to judge.
bool ReadFile(const std::string& path, std::string& contents, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    contents = text.str();
    return true;
}

int ProtocolOf(TlsVersion v)
{
    switch (v) {
    case TlsVersion::Tls10: return TLS1_VERSION;
    case TlsVersion::Tls11: return TLS1_1_VERSION;
    case TlsVersion::Tls12: return TLS1_2_VERSION;
    case TlsVersion::Tls13: return TLS1_3_VERSION;
    }
    return TLS1_2_VERSION;
}

// A certificate asked for but not checked is taken as it is.
int TakeAnyCertificate(int, X509_STORE_CTX*) { return 1; }

// The value of "Basic BASE64", decoded; false when it is not one.
bool DecodeBasic(const std::string& authorization, std::string& decoded)
{
    if (authorization.size() < 6 || (authorization.compare(0, 6, "Basic ") != 0 && authorization.compare(0, 6, "basic ") != 0))
        return false;
    std::string text = authorization.substr(6);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Base64 comes in groups of four characters; the upper bound keeps a header from asking for
    // more than 3072 decoded bytes.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) return false;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is dropped for each
    // trailing '='. "dTpwdw==" has 8 characters and decodes to 6 bytes; two are dropped, leaving
    // the 4 of "u:pw".
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
    out.resize(size);
    decoded = std::move(out);
    return true;
}

} // namespace

// Answers null with `why` on failure. Without TLS in the configuration tls_ stays null, which
// Tls() passes on as plain HTTP.
std::shared_ptr<WebSettings> WebSettings::Make(const WebConfig& config, const std::string& cert, const std::string& key,
                                               const std::string& clientCa, std::string& why)
{
    std::shared_ptr<WebSettings> settings(new WebSettings);
    settings->users_ = config.users;
    if (!config.tls) return settings;

    const TlsServerConfig& c = config.tlsConfig;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        why = "cannot make a TLS context: " + OpenSslError();
        return nullptr;
    }
    // From here the settings own the context, so each early return below frees it through the
    // destructor.
    settings->tls_ = ctx;
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_min_proto_version(ctx, ProtocolOf(c.minVersion));
    if (c.hasMaxVersion) SSL_CTX_set_max_proto_version(ctx, ProtocolOf(c.maxVersion));
    static const unsigned char kSessionContext[] = "qorvctl serve";
    // OpenSSL needs a session context to resume sessions when client certificates are asked for;
    // without one such handshakes fail. The length leaves out the terminating zero.
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);

    {
        BioOf in(cert);
        // The first certificate in the file must be the server's own; those after it are sent as
        // its chain, in the order they stand.
        X509* leaf = PEM_read_bio_X509_AUX(in.bio, nullptr, nullptr, nullptr);
        if (!leaf || SSL_CTX_use_certificate(ctx, leaf) != 1) {
            X509_free(leaf);
            why = c.certFile + " holds no usable certificate: " + OpenSslError();
            return nullptr;
        }
        X509_free(leaf);
        while (X509* more = PEM_read_bio_X509(in.bio, nullptr, nullptr, nullptr)) {
            // On success the context takes over `more`, so it is freed only on failure. The leaf
            // differs: the context holds its own reference, and ours is always released.
            if (SSL_CTX_add0_chain_cert(ctx, more) != 1) {
                X509_free(more);
                why = c.certFile + ": " + OpenSslError();
                return nullptr;
            }
        }
        // Running out of certificates leaves an error in the queue, which would otherwise be
        // reported as the cause of a later failure.
        ERR_clear_error();  // the end of the chain
    }
    {
        BioOf in(key);
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(in.bio, nullptr, nullptr, nullptr);
        if (!pkey) {
            why = c.keyFile + " holds no usable private key: " + OpenSslError();
            return nullptr;
        }
        const bool used = SSL_CTX_use_PrivateKey(ctx, pkey) == 1;
        EVP_PKEY_free(pkey);
        // The certificate has to be set before this point, since the key is compared with it.
        if (!used || SSL_CTX_check_private_key(ctx) != 1) {
            why = c.keyFile + " is not the key of " + c.certFile;
            ERR_clear_error();
            return nullptr;
        }
    }

    int mode = SSL_VERIFY_NONE;
    switch (c.clientAuth) {
    case ClientAuth::NoClientCert: break;
    case ClientAuth::RequestClientCert: mode = SSL_VERIFY_PEER; break;
    case ClientAuth::RequireAnyClientCert: mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT; break;
    case ClientAuth::VerifyClientCertIfGiven: mode = SSL_VERIFY_PEER; break;
    case ClientAuth::RequireAndVerifyClientCert: mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT; break;
    }
    const bool verifies =
        c.clientAuth == ClientAuth::VerifyClientCertIfGiven || c.clientAuth == ClientAuth::RequireAndVerifyClientCert;
    // RequestClientCert and VerifyClientCertIfGiven share the same mode and differ only here: a
    // null callback lets OpenSSL's verdict stand, while TakeAnyCertificate overrides it.
    SSL_CTX_set_verify(ctx, mode, verifies ? nullptr : TakeAnyCertificate);
    if (verifies) {
        BioOf in(clientCa);
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        int count = 0;
        // Each CA goes to two places: the store, against which client certificates are checked,
        // and the list of names sent to clients to help them choose one. Both keep what they need,
        // so `ca` is freed here.
        while (X509* ca = PEM_read_bio_X509(in.bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, ca);
            SSL_CTX_add_client_CA(ctx, ca);
            X509_free(ca);
            ++count;
        }
        ERR_clear_error();
        if (count == 0) {
            why = c.clientCaFile + " holds no certificate";
            return nullptr;
        }
    }
    return settings;
}

WebSettings::~WebSettings() { SSL_CTX_free(tls_); }

// Works in three steps: decode the header, look for a remembered outcome, and run bcrypt only when
// there is none. It may be called from several threads at once.
bool WebSettings::Authorized(const std::string& authorization) const
{
    std::string decoded;
    if (!DecodeBasic(authorization, decoded)) return false;
    // The first colon ends the user name, so a password may contain more: "u:a:b" is user u with
    // password a:b. The test for no users must come before users_.begin() is read below.
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos || users_.empty()) {
        qorv::wipe(decoded);
        return false;
    }
    // An unknown user costs the same check as a known one, against another
    // user's hash, so that the time taken does not tell which users exist.
    const auto user = users_.find(decoded.substr(0, colon));
    const bool known = user != users_.end();
    const std::string& hash = known ? user->second : users_.begin()->second;

    // The digest of what was sent and the hash stands for the outcome: a
    // scraper that sends the same credentials every few seconds, right or
    // wrong, costs one bcrypt check.
    std::string seen = decoded + '\0' + hash;
    Digest digest{};
    unsigned int size = 0;
    EVP_Digest(seen.data(), seen.size(), digest.data(), &size, EVP_sha256(), nullptr);
    qorv::wipe(seen);
    bool matches = false;
    bool remembered = false;
    {
        // The lock is not held during the bcrypt check, so a slow check does not hold up other
        // requests. Two threads may then check the same credentials at once; both insert the same
        // digest, which the set keeps once.
        std::lock_guard<std::mutex> hold(lock_);
        if (matched_.count(digest)) matches = remembered = true;
        else if (refused_.count(digest)) remembered = true;
    }
    if (!remembered) {
        // `known` stands last on purpose: placed first, it would skip the bcrypt check for unknown
        // users and undo the equal timing.
        matches = BcryptMatches(decoded.substr(colon + 1), hash) && known;
        std::lock_guard<std::mutex> hold(lock_);
        std::set<Digest>& outcome = matches ? matched_ : refused_;
        // With 256 outcomes held, the next one empties the set and is then its only entry. Matches
        // and refusals are counted apart, so a run of wrong passwords does not push out the right
        // ones.
        if (outcome.size() >= kMaxRemembered) outcome.clear();
        outcome.insert(digest);
    }
    qorv::wipe(decoded);
    return matches;
}

// No lock is taken, as nobody else has the object yet. With no settings to compare against, this
// first Reload always builds them.
std::shared_ptr<WebConfigSource> WebConfigSource::Open(const std::string& path, std::string& why)
{
    std::shared_ptr<WebConfigSource> source(new WebConfigSource(path));
    bool same = false;
    if (!source->Reload(same, why)) return nullptr;
    return source;
}

// Changes settings_ and contents_ only at the very end, so a failure at any step leaves the last
// good pair. Once the source is shared, the caller must hold lock_.
bool WebConfigSource::Reload(bool& same, std::string& why)
{
    std::string text;
    if (!ReadFile(path_, text, why)) return false;
    const size_t slash = path_.find_last_of("\\/");
    // Keeps the separator: "conf/web.yml" gives "conf/", and a bare "web.yml" gives an empty
    // folder.
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    WebConfig config;
    if (!ParseWebConfig(text, folder, config, why)) {
        why = path_ + ": " + why;
        return false;
    }
    std::string cert, key, clientCa;
    if (config.tls) {
        const TlsServerConfig& c = config.tlsConfig;
        if (!ReadFile(c.certFile, cert, why) || !ReadFile(c.keyFile, key, why) ||
            (!c.clientCaFile.empty() && !ReadFile(c.clientCaFile, clientCa, why)))
            return false;
    }
    // The zero bytes mark where one file ends and the next begins, so text moved from the end of
    // one to the start of another still counts as a change.
    std::string contents = text + '\0' + cert + '\0' + key + '\0' + clientCa;
    same = settings_ && contents == contents_;
    // Keeping the same object also keeps its remembered outcomes; a rebuilt one starts with none,
    // and each user costs a bcrypt check again.
    if (same) return true;
    std::shared_ptr<WebSettings> made = WebSettings::Make(config, cert, key, clientCa, why);
    qorv::wipe(key);
    if (!made) return false;
    settings_ = std::move(made);
    contents_ = std::move(contents);
    return true;
}

// The lock covers the reading of the files too, so callers reload one after another. The shared
// pointer keeps settings alive for connections still using them after a newer one has taken their
// place.
std::shared_ptr<const WebSettings> WebConfigSource::Current(std::string& why)
{
    std::lock_guard<std::mutex> hold(lock_);
    bool same = false;
    std::string reason;
    if (!Reload(same, reason)) {
        // Said once, not at every connection while it stays wrong.
        if (reason != failed_) why = reason + "; serving with the configuration read before";
        // Holds the reason's text: the same mistake stays quiet on later calls, while a different
        // one is reported.
        failed_ = reason;
    } else {
        // Forgotten after a good load, so the same mistake made again later is reported again.
        failed_.clear();
    }
    return settings_;
}

} // namespace qorvctl
