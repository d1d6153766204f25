/*
 * Turns the text of the web configuration file into a WebConfig, or into a reason with its place
 * in the file. ParseWebConfig loads the text as YAML and hands the root to EachKey, which sends
 * each key's value to its handler: ParseTls for the TLS section, ParseUsers for the users. The
 * helpers return no error codes: they throw a Bad through Fail, and ParseWebConfig catches it
 * along with yaml-cpp's own exceptions. The certificate and key files named in the text are not
 * opened here, only their paths are worked out.
 */
#include "webconfig.h"

#include <yaml-cpp/yaml.h>

#include <functional>
#include <utility>
#include <vector>

#include "bcrypthash.h"

namespace qorvctl {

namespace {

// "line 3, column 5" of a node (yaml-cpp counts from 0).
std::string Place(const YAML::Node& node)
{
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) return "";
    return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

// Carries a refusal from any depth of the parsing up to ParseWebConfig. It is not derived from
// YAML::Exception, so it has its own catch there.
struct Bad {
    std::string why;
};

[[noreturn]] void Fail(const YAML::Node& at, const std::string& what)
{
    const std::string place = Place(at);
    throw Bad{(place.empty() ? "" : place + ": ") + what};
}

// A key with nothing after it is a YAML null, not a scalar, and is refused here; an explicit ""
// passes as an empty string, so callers that need text check for that themselves.
std::string Scalar(const YAML::Node& value, const std::string& key)
{
    if (!value.IsScalar()) Fail(value, key + " is a single value");
    return value.Scalar();
}

// A drive letter's colon or one leading slash of either kind is enough, so network paths count as
// well. Whatever counts as absolute is used as written, without the folder in front.
bool IsAbsolute(const std::string& path)
{
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

using KeyHandler = std::function<void(const YAML::Node& value)>;

// Calls the handler of each key of `map`; a key without one stops the load.
// `known` names the keys of the ecosystem's format that this exporter does
// not serve, so that the message says so rather than calling them unknown.
void EachKey(const YAML::Node& map, const std::string& section,
             const std::vector<std::pair<std::string, KeyHandler>>& handlers,
             const std::vector<std::string>& unsupported = {})
{
    // A section with its name but no content calls no handler; whether that is acceptable is for
    // the caller to decide, as ParseTls does with its checks afterwards.
    if (map.IsNull()) return;
    if (!map.IsMap()) Fail(map, section + " is a mapping of keys to values");
    for (const auto& entry : map) {
        // A key that is itself a list or a mapping becomes the empty string, which matches no
        // handler, and so ends as an unknown key.
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "";
        bool handled = false;
        for (const auto& h : handlers) {
            if (h.first != key) continue;
            h.second(entry.second);
            handled = true;
        }
        if (handled) continue;
        // Top-level keys come with an empty section and are named bare, as http_server_config;
        // nested ones get the prefix, as tls_server_config.cipher_suites.
        const std::string name = section.empty() ? key : section + "." + key;
        for (const std::string& u : unsupported)
            if (u == key) Fail(entry.first, name + " is not supported by this exporter");
        Fail(entry.first, "unknown key " + name);
    }
}

// The names are compared exactly, so "tls12" is refused. Fail does not return, which is why no
// value follows it.
TlsVersion Version(const YAML::Node& value, const std::string& key)
{
    const std::string text = Scalar(value, key);
    const std::pair<const char*, TlsVersion> versions[] = {
        {"TLS10", TlsVersion::Tls10}, {"TLS11", TlsVersion::Tls11}, {"TLS12", TlsVersion::Tls12}, {"TLS13", TlsVersion::Tls13}};
    for (const auto& v : versions)
        if (text == v.first) return v.second;
    Fail(value, key + " is TLS10, TLS11, TLS12 or TLS13, not " + text);
}

ClientAuth AuthType(const YAML::Node& value)
{
    const std::string text = Scalar(value, "client_auth_type");
    const std::pair<const char*, ClientAuth> types[] = {
        {"NoClientCert", ClientAuth::NoClientCert},
        {"RequestClientCert", ClientAuth::RequestClientCert},
        {"RequireAnyClientCert", ClientAuth::RequireAnyClientCert},
        {"VerifyClientCertIfGiven", ClientAuth::VerifyClientCertIfGiven},
        {"RequireAndVerifyClientCert", ClientAuth::RequireAndVerifyClientCert}};
    for (const auto& t : types)
        if (text == t.first) return t.second;
    Fail(value, "client_auth_type is NoClientCert, RequestClientCert, RequireAnyClientCert, "
                "VerifyClientCertIfGiven or RequireAndVerifyClientCert, not " + text);
}

void ParseTls(const YAML::Node& node, const std::string& folder, WebConfig& config)
{
    config.tls = true;
    TlsServerConfig& tls = config.tlsConfig;
    // Makes the handler for one file key. `into` and `folder` are held by reference and must
    // outlive the EachKey call below; `key` is copied because it is a parameter gone by the time
    // the handler runs.
    auto file = [&](std::string& into, const char* key) {
        return [&into, key, &folder](const YAML::Node& value) {
            into = Scalar(value, std::string("tls_server_config.") + key);
            // With the folder "conf/", "exporter.crt" becomes "conf/exporter.crt". An empty name
            // stays empty: with the folder in front it would get past the check for missing files
            // below.
            if (!into.empty() && !IsAbsolute(into)) into = folder + into;
        };
    };
    EachKey(node, "tls_server_config",
            {{"cert_file", file(tls.certFile, "cert_file")},
             {"key_file", file(tls.keyFile, "key_file")},
             {"client_ca_file", file(tls.clientCaFile, "client_ca_file")},
             {"min_version", [&](const YAML::Node& v) { tls.minVersion = Version(v, "tls_server_config.min_version"); }},
             {"max_version",
              [&](const YAML::Node& v) {
                  tls.maxVersion = Version(v, "tls_server_config.max_version");
                  // maxVersion has a default, so only this flag tells a limit that was written in
                  // the file from none; without it WebSettings::Make sets no upper limit.
                  tls.hasMaxVersion = true;
              }},
             {"client_auth_type", [&](const YAML::Node& v) { tls.clientAuth = AuthType(v); }}},
            {"cert", "key", "client_ca", "cipher_suites", "curve_preferences", "prefer_server_cipher_suites",
             "client_allowed_sans"});
    // The checks that compare keys wait until all are read, since the file may give them in any
    // order. An empty tls_server_config section also ends here.
    if (tls.certFile.empty() || tls.keyFile.empty())
        Fail(node, "tls_server_config needs both cert_file and key_file");
    const bool verifies =
        tls.clientAuth == ClientAuth::VerifyClientCertIfGiven || tls.clientAuth == ClientAuth::RequireAndVerifyClientCert;
    if (verifies && tls.clientCaFile.empty()) Fail(node, "client_auth_type checks certificates: client_ca_file is needed");
    if (!verifies && !tls.clientCaFile.empty())
        Fail(node, "client_ca_file is only used with VerifyClientCertIfGiven or RequireAndVerifyClientCert");
    // Relies on TlsVersion being declared from oldest to newest. The default minimum takes part
    // too: max_version TLS11 alone is refused, because minVersion is still Tls12.
    if (tls.hasMaxVersion && tls.maxVersion < tls.minVersion) Fail(node, "max_version is below min_version");
}

void ParseUsers(const YAML::Node& node, WebConfig& config)
{
    // An empty section leaves no users, and WebSettings::AsksPassword then answers false.
    if (node.IsNull()) return;
    if (!node.IsMap()) Fail(node, "basic_auth_users maps each user to a bcrypt hash");
    for (const auto& entry : node) {
        if (!entry.first.IsScalar() || entry.first.Scalar().empty()) Fail(entry.first, "a user name is a single word");
        const std::string user = entry.first.Scalar();
        // Basic credentials arrive as user:password and are split at the first colon, so a user
        // name containing one could never match.
        if (user.find(':') != std::string::npos) Fail(entry.first, "a user name has no colon: " + user);
        const std::string hash = Scalar(entry.second, "basic_auth_users." + user);
        // Checked at load, so that a plain password written by mistake is reported with its place
        // instead of failing at each login.
        if (!IsBcryptHash(hash))
            Fail(entry.second, "the password of " + user + " is not a bcrypt hash (make one with: htpasswd -nB " + user + ")");
        config.users[user] = hash;
    }
}

} // namespace

bool ParseWebConfig(const std::string& text, const std::string& folder, WebConfig& config, std::string& why)
{
    // Filled apart from the caller's `config`, which is assigned only once everything has passed;
    // after a failure it is as it was.
    WebConfig parsed;
    try {
        const YAML::Node root = YAML::Load(text);
        // An empty file has a null root and is accepted, giving neither TLS nor users. A list or a
        // single value is refused here because EachKey would have no section name to put in its
        // message.
        if (!root.IsNull() && !root.IsMap()) Fail(root, "the file is a mapping of keys to values");
        EachKey(root, "",
                {{"tls_server_config", [&](const YAML::Node& v) { ParseTls(v, folder, parsed); }},
                 {"basic_auth_users", [&](const YAML::Node& v) { ParseUsers(v, parsed); }}},
                {"http_server_config"});
    } catch (const Bad& bad) {
        why = bad.why;
        return false;
    } catch (const YAML::Exception& e) {
        why = e.mark.is_null() ? e.msg
                               : "line " + std::to_string(e.mark.line + 1) + ", column " + std::to_string(e.mark.column + 1) +
                                     ": " + e.msg;
        return false;
    }
    config = std::move(parsed);
    return true;
}

} // namespace qorvctl
