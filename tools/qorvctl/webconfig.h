#pragma once
// The web configuration file that Prometheus's exporters share
// (--web.config.file): TLS for the server, with or without client
// certificates, and users with bcrypt password hashes.
//
//   tls_server_config:
//     cert_file: exporter.crt
//     key_file: exporter.key
//     min_version: TLS12               # TLS10 TLS11 TLS12 TLS13
//     client_auth_type: RequireAndVerifyClientCert
//     client_ca_file: clients-ca.crt
//   basic_auth_users:
//     prometheus: $2y$10$...          # htpasswd -nB prometheus
//
// Relative file names are taken from the configuration file's folder. A key
// this exporter does not know stops the load, named with its line and
// column.

#include <map>
#include <string>

namespace qorvctl {

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };

// Prometheus's names for what the server asks of a client's certificate.
enum class ClientAuth {
    NoClientCert,
    RequestClientCert,           // asked for, not checked
    RequireAnyClientCert,        // required, not checked
    VerifyClientCertIfGiven,     // checked when given
    RequireAndVerifyClientCert,  // required and checked against client_ca_file
};

struct TlsServerConfig {
    std::string certFile;
    std::string keyFile;
    std::string clientCaFile;
    TlsVersion minVersion = TlsVersion::Tls12;
    bool hasMaxVersion = false;
    TlsVersion maxVersion = TlsVersion::Tls13;
    ClientAuth clientAuth = ClientAuth::NoClientCert;
};

struct WebConfig {
    bool tls = false;
    TlsServerConfig tlsConfig;
    std::map<std::string, std::string> users;  // user -> bcrypt hash
};

// Reads the file's text; `folder` is where relative file names start (with
// a trailing separator, or empty). False with the reason, and the place in
// the file where there is one.
bool ParseWebConfig(const std::string& text, const std::string& folder, WebConfig& config, std::string& why);

} // namespace qorvctl
