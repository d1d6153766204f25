// The exporter's web configuration file (qorvctl::ParseWebConfig), YAML that
// an operator writes: whatever the text, the load ends with settings or with
// a reason, never with an exception. Settings it accepts are whole: TLS with
// both its files, a client CA exactly when client certificates are checked,
// versions in order, and users without a colon whose passwords are bcrypt
// hashes. A refused file leaves the settings given as they were.
// Input: the file's text.

#include <string>

#include "bcrypthash.h"
#include "fuzz_input.h"
#include "webconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorvctl;
    const std::string text(reinterpret_cast<const char*>(data), size);
    WebConfig config;
    config.users["before"] = "untouched";
    std::string why;
    if (!ParseWebConfig(text, "Z:\\web\\", config, why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(config.users.size() == 1 && config.users["before"] == "untouched" && !config.tls);
        return 0;
    }
    if (config.tls) {
        const TlsServerConfig& tls = config.tlsConfig;
        FUZZ_CHECK(!tls.certFile.empty() && !tls.keyFile.empty());
        const bool verifies =
            tls.clientAuth == ClientAuth::VerifyClientCertIfGiven || tls.clientAuth == ClientAuth::RequireAndVerifyClientCert;
        FUZZ_CHECK(verifies == !tls.clientCaFile.empty());
        FUZZ_CHECK(!tls.hasMaxVersion || tls.maxVersion >= tls.minVersion);
    }
    for (const auto& [user, hash] : config.users) {
        FUZZ_CHECK(!user.empty() && user.find(':') == std::string::npos);
        FUZZ_CHECK(IsBcryptHash(hash));
    }
    return 0;
}
