#!/bin/bash
# Validates the desktop entry and the AppStream metainfo: both validators must pass and
# report no warning or error (desktop-file-validate's hints are allowed). The Debian changelog
# must start at the project's version, be signed by the package's maintainer, and list the same
# releases on the same days as the metainfo's <releases>.
#   check-metadata.sh <file.desktop> <file.metainfo.xml> <changelog> <version> <maintainer>
set -uo pipefail
desktop=$1
metainfo=$2
changelog=$3
version=$4
maintainer=$5
status=0

out=$(desktop-file-validate "$desktop" 2>&1)
rc=$?
[ -n "$out" ] && echo "$out"
if [ $rc -ne 0 ] || grep -qE ': (warning|error):' <<<"$out"; then
    echo "FAIL: desktop-file-validate $desktop"
    status=1
fi

out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
rc=$?
echo "$out"
# E: errors, W: warnings; I: and P: (info, pedantic) are advice only.
if [ $rc -ne 0 ] || grep -qE '^[EW]: ' <<<"$out"; then
    echo "FAIL: appstreamcli validate $metainfo"
    status=1
fi

# "version date" per release, newest first, from each file.
from_changelog=$(dpkg-parsechangelog -l "$changelog" --format rfc822 --all 2>&1 | awk '
    /^Version: / { v = $2 } /^Date: / { sub(/^Date: /, ""); print v, $0 }' |
    while read -r v d; do echo "$v $(date -u -d "$d" +%F)"; done)
from_metainfo=$(python3 - "$metainfo" <<'PY'
import sys
import xml.etree.ElementTree as ET
for r in ET.parse(sys.argv[1]).getroot().findall("releases/release"):
    print(r.get("version"), r.get("date"))
PY
)
echo "changelog releases:"
echo "$from_changelog"
if [ -z "$from_changelog" ] || [ "$from_changelog" != "$from_metainfo" ]; then
    echo "metainfo releases:"
    echo "$from_metainfo"
    echo "FAIL: the changelog and the metainfo list different releases"
    status=1
fi
newest=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [ "$newest" != "$version" ]; then
    echo "FAIL: the newest changelog entry is $newest, the project is $version"
    status=1
fi
signed=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
if [ "$signed" != "$maintainer" ]; then
    echo "FAIL: the changelog is signed by '$signed', the package's maintainer is '$maintainer'"
    status=1
fi

exit $status
