#pragma once
// What the web configuration file asks of each connection, built from the
// file: a TLS context holding the certificate, key and client CAs, and the
// users' password hashes. The file is read anew for every new connection,
// so certificates and passwords can be changed without a restart.

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "webconfig.h"

struct ssl_ctx_st;

namespace qorvctl {

class WebSettings {
public:
    // The TLS context for `config`'s files, whose contents are given.
    static std::shared_ptr<WebSettings> Make(const WebConfig& config, const std::string& cert, const std::string& key,
                                             const std::string& clientCa, std::string& why);
    ~WebSettings();
    WebSettings(const WebSettings&) = delete;
    WebSettings& operator=(const WebSettings&) = delete;

    // Null: plain HTTP.
    ssl_ctx_st* Tls() const noexcept { return tls_; }
    bool AsksPassword() const noexcept { return !users_.empty(); }
    // True when the value of an Authorization header names a user of the
    // file with that user's password. The outcome is remembered (as a
    // digest), so that a scraper's every request does not cost a bcrypt
    // check.
    bool Authorized(const std::string& authorization) const;

private:
    using Digest = std::array<uint8_t, 32>;
    WebSettings() = default;

    ssl_ctx_st* tls_ = nullptr;
    std::map<std::string, std::string> users_;
    mutable std::mutex lock_;
    mutable std::set<Digest> matched_;
    mutable std::set<Digest> refused_;
};

class WebConfigSource {
public:
    // Reads and checks the file (UTF-8 path). Null with the reason when it,
    // or a file it names, is missing or wrong.
    static std::shared_ptr<WebConfigSource> Open(const std::string& path, std::string& why);

    // The settings as the files say now. When they changed into something
    // wrong, the settings before stay in force and `why` says what is wrong,
    // once for each such change; otherwise `why` is left empty.
    std::shared_ptr<const WebSettings> Current(std::string& why);

    const std::string& Path() const noexcept { return path_; }

private:
    explicit WebConfigSource(std::string path) : path_(std::move(path)) {}
    // Reads everything; false with why. `same` when nothing changed.
    bool Reload(bool& same, std::string& why);

    std::string path_;
    std::mutex lock_;
    std::string contents_;  // of the file and every file it names, as last read
    std::string failed_;    // contents last found wrong
    std::shared_ptr<const WebSettings> settings_;
};

} // namespace qorvctl
