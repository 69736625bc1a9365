#!/bin/bash
# Validates the desktop entry and the AppStream metainfo: both validators must pass and
# report no warning or error (desktop-file-validate's hints are allowed).
#   check-metadata.sh <file.desktop> <file.metainfo.xml>
set -uo pipefail
desktop=$1
metainfo=$2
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

exit $status
