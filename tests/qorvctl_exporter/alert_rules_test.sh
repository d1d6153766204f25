#!/usr/bin/env bash
# The alerting rules shipped with qorvctl: promtool accepts them, and each
# alert's unit test (alerts/*_test.yml) passes against them.
#
#   alert_rules_test.sh RULES_FILE TEST_DIR
set -euo pipefail
rules=${1:?rules file}
here=${2:?test dir}
# shellcheck source=scripts/common.sh
. "$here/../../scripts/common.sh"
require_program /usr/bin/promtool prometheus

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The unit tests name the rules file beside them.
cp "$rules" "$work/qorv-alerts.yml"
cp "$here"/alerts/*_test.yml "$work/"

promtool check rules "$work/qorv-alerts.yml"
# One unit test per alert in the rules file.
for alert in $(sed -n 's/^ *- alert: *//p' "$rules"); do
    grep -lq "alertname: $alert\$" "$work"/*_test.yml || { log "no unit test for alert $alert"; exit 1; }
done
cd "$work"
promtool test rules ./*_test.yml
