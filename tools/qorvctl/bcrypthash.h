#pragma once
// bcrypt password hashes ("$2y$10$..."), as `htpasswd -B` and the web
// configuration files of Prometheus's exporters keep them. Only checking is
// needed: the exporter never makes a hash.

#include <string>

namespace qorvctl {

// True when `hash` has bcrypt's form: $2a$, $2b$ or $2y$, a cost of 04 to
// 31, 22 characters of salt and 31 of hash.
bool IsBcryptHash(const std::string& hash);

// True when `password` is the one `hash` was made from; false, too, when
// the hash is not a bcrypt hash. The final comparison takes the same time
// whatever matches.
bool BcryptMatches(const std::string& password, const std::string& hash);

} // namespace qorvctl
