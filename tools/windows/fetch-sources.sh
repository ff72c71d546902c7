#!/bin/sh
# Fetches Debian's source package of each name given into DEST, without
# touching the machine's apt configuration: the deb-src lines are derived from
# the machine's own sources (deb822 .sources files or a one-line sources.list)
# into a private folder that apt-get reads through -o options alone.
#
#   tools/windows/fetch-sources.sh DEST qt6-base sqlite3
set -eu

dest=$(realpath -m "$1"); shift
state="$dest/apt"
mkdir -p "$state/lists/partial" "$state/sources.list.d" "$dest"
: > "$state/sources.list"

# Every deb822 stanza whose Types include "deb" gets Types: deb-src; the other
# fields (URIs, Suites, Components, Signed-By) stay as the machine has them.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         {
             keep = 0; out = ""
             n = split($0, lines, "\n")
             for (i = 1; i <= n; i++) {
                 line = lines[i]
                 if (line ~ /^#/) continue
                 if (line ~ /^Types:/) {
                     if (line ~ /[ \t]deb([ \t]|$)/) keep = 1
                     line = "Types: deb-src"
                 }
                 if (line ~ /^Enabled:[ \t]*no/) keep = 0
                 out = out line "\n"
             }
             if (keep) printf "%s\n", out
         }' "$f" > "$state/sources.list.d/$(basename "$f")"
done
# One-line sources: each "deb" line again as "deb-src".
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f" >> "$state/sources.list"
done

apt_opts="-o Dir::Etc::SourceList=$state/sources.list \
          -o Dir::Etc::SourceParts=$state/sources.list.d \
          -o Dir::State::Lists=$state/lists \
          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
          -o APT::Sandbox::User=root"

# shellcheck disable=SC2086
apt-get $apt_opts -qq update
cd "$dest"
for pkg in "$@"; do
    # shellcheck disable=SC2086
    apt-get $apt_opts -qq source --download-only "$pkg"
    # The version apt-get chose, for the caller: PKG.dsc names its .dsc.
    # shellcheck disable=SC2086
    dsc=$(apt-get $apt_opts source --print-uris "$pkg" | grep -o "[^/' ]*\.dsc" | tail -n 1)
    [ -f "$dsc" ] || { echo "apt-get source $pkg: no .dsc" >&2; exit 1; }
    ln -sf "$dsc" "$pkg.dsc"
done
