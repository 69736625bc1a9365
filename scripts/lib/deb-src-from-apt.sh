#!/bin/bash
# Prints a deb822 source list with a deb-src entry for every deb entry of this machine's own apt
# configuration (sources.list, sources.list.d/*.list and *.sources), so source packages come from
# whatever mirror or proxy the machine already uses. Disabled files (other suffixes) are skipped.
#   deb-src-from-apt.sh [APT_ETC]     APT_ETC defaults to /etc/apt
set -euo pipefail
etc=${1:-/etc/apt}

one_line() { # the one-line format: "deb [opts] URI SUITE COMPONENT..."
  sed -e 's/#.*//' "$1" | awk '
    $1 != "deb" { next }
    {
      opts = ""; i = 2
      if ($2 ~ /^\[/) {
        while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
      }
      uri = $i; suite = $(i + 1); comps = ""
      for (j = i + 2; j <= NF; j++) comps = comps " " $j
      gsub(/^ *\[ */, "", opts); gsub(/ *\] *$/, "", opts)
      signed = ""; n = split(opts, o, " ")
      for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) { signed = substr(o[k], 11) }
      print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
      if (comps != "") print "Components:" comps
      if (signed != "") print "Signed-By: " signed
      print ""
    }'
}

deb822() { # paragraphs whose Types include deb, with Types made deb-src
  awk '
    function flush() {
      if (para != "" && isdeb && enabled) { printf "%s\n", para }
      para = ""; isdeb = 0; enabled = 1
    }
    BEGIN { enabled = 1 }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ {
      n = split(substr($0, 7), t, /[ \t]+/)
      for (k = 1; k <= n; k++) if (t[k] == "deb") isdeb = 1
      para = para "Types: deb-src\n"; next
    }
    /^Enabled:[ \t]*no/ { enabled = 0 }
    { para = para $0 "\n" }
    END { flush() }' "$1"
}

[ -f "$etc/sources.list" ] && one_line "$etc/sources.list"
for f in "$etc"/sources.list.d/*.list; do [ -f "$f" ] && one_line "$f"; done
for f in "$etc"/sources.list.d/*.sources; do [ -f "$f" ] && deb822 "$f"; done
exit 0
