#!/usr/bin/env bash
# Runs Debian's LV2 validator on a built LV2 bundle and fails on any error but one accepted kind.
#
# Accepted: lv2:portProperty lv2:enumeration / lv2:toggled on the plug-in's parameters (lv2:Parameter, not ports).
# LV2 defines port properties for ports only and offers parameters no other way to say "a list of
# choices" or "an on/off switch"; hosts read these two properties on parameters to show a choice list or a switch
# (the framework's own LV2 host among them), so leaving them out would turn every choice and switch into a plain
# slider in those hosts.
set -euo pipefail

bundle="${1:?usage: validate-lv2-bundle.sh path/to/bundle.lv2}"

# The validator script does not quote its arguments, and the bundle's name has a space: validate a copy.
work=$(mktemp -d /tmp/varelin-lv2-validate-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/bundle.lv2"

set +e
lv2_validate "$work"/bundle.lv2/*.ttl >"$work/report.txt" 2>&1
set -e
cat "$work/report.txt"

# Each error is a line "error: ..." followed by indented lines naming subject, predicate and object.
unexpected=$(awk '
    /^error:/ { if (entry != "") print entry; entry = $0; next }
    /^[ \t]/ && entry != "" { entry = entry " | " $1; next }
    { if (entry != "") print entry; entry = "" }
    END { if (entry != "") print entry }
' "$work/report.txt" | grep -v -E '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| [^ ]+ \| http://lv2plug.in/ns/lv2core#portProperty \| http://lv2plug.in/ns/lv2core#(enumeration|toggled)$' || true)

if ! grep -q "^Found [0-9]* errors among" "$work/report.txt"; then
    echo "FAIL: the validator did not run (is sord_validate installed?)"
    exit 1
fi
if [ -n "$unexpected" ]; then
    echo "FAIL: errors beyond the accepted parameter port properties:"
    echo "$unexpected"
    exit 1
fi
echo "LV2 bundle valid apart from the accepted parameter port properties"
