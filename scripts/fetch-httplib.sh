#!/usr/bin/env bash
# Puts cpp-httplib's single header (header-only, as upstream ships it) into
# the machine-wide cache, from Debian's source package. Skipped when present.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

[ -f "$httplib_prefix/httplib.h" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_deb_source cpp-httplib "$work"
# The single header defines everything inline; the split one does not.
grep -q 'inline void Server::stop()' "$work/src/httplib.h" || { log "cpp-httplib's source has no single header"; exit 1; }
mkdir -p "$httplib_prefix"
cp "$work/src/httplib.h" "$work/src/LICENSE" "$httplib_prefix/"
log "cpp-httplib $(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$httplib_prefix/httplib.h") in $httplib_prefix"
