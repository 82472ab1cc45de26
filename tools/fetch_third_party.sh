#!/bin/sh
# Fetches the sources of lwIP and Mbed TLS that the firmware compiles with
# its own configuration, as Debian source packages:
#   lwIP      from this machine's Debian release, the pristine upstream tree
#             (Debian's patches are not applied: they break an IPv6-only
#             build);
#   Mbed TLS  3.6, from the Debian release that carries it (trixie), with
#             Debian's patches.
#
# apt runs on a private configuration: its own source list, state and cache
# under the cache folder. The source list is derived from this machine's own
# apt sources (their Debian archive entries, turned into deb-src entries for
# the suites needed), so no host is named here, and the system's apt set-up
# is neither used for state nor changed.
#
# The trees are unpacked into the cache folder, outside the work tree:
#   ${VELMO_THIRD_PARTY_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmo-third-party}
# with lwip/ and mbedtls/ beside the private apt folder. The build reads them
# from there (third_party/CMakeLists.txt computes the same path). A tree that
# is already there is kept: a second run does nothing.
#
# Needs apt-get and dpkg-source (dpkg-dev); runs without root.
set -eu

CACHE="${VELMO_THIRD_PARTY_DIR:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/velmo-third-party}"

# What to fetch: name, suite, the upstream version prefix we build against,
# and whether Debian's patches are applied.
. /etc/os-release
RELEASE="${VERSION_CODENAME:?this machine names no Debian release}"
LWIP_SUITE="$RELEASE"
LWIP_VERSION="2.1."
MBEDTLS_SUITE="trixie"
MBEDTLS_VERSION="3.6."

have_tree() { [ -f "$CACHE/$1/.velmo-source" ]; }

if have_tree lwip && have_tree mbedtls; then
  exit 0
fi

for tool in apt-get dpkg-source flock; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fetch_third_party: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
done

mkdir -p "$CACHE"
# One fetch at a time: several builds may configure at once.
exec 9>"$CACHE/.lock"
flock 9
if have_tree lwip && have_tree mbedtls; then
  exit 0
fi

APT_DIR="$CACHE/apt"
mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/preferences.d" "$APT_DIR/state/lists/partial" \
  "$APT_DIR/cache/archives/partial" "$CACHE/downloads"
touch "$APT_DIR/state/status"

# The machine's Debian archive entries: those that carry the release itself
# (not -updates or -security) with component main, as "URI SIGNED-BY" lines
# (SIGNED-BY "-" when the entry names no key file). Reads both the one-line
# and the deb822 formats.
machine_archives() {
  {
    for f in "$ETC_APT/sources.list" "$ETC_APT"/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v rel="$RELEASE" '
        { sub(/#.*/, "") }
        $1 == "deb" || $1 == "deb-src" {
          i = 2; opts = ""
          if ($i ~ /^\[/) {
            while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
          }
          uri = $i; suite = $(i + 1); main = 0
          for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
          key = "-"
          if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10)
          if (suite == rel && main) print uri, key
        }' "$f"
    done
    for f in "$ETC_APT"/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v rel="$RELEASE" '
        function flush() {
          if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" && (" " suites " ") ~ (" " rel " ") \
              && (" " comps " ") ~ / main /) {
            n = split(uris, u, " ")
            for (k = 1; k <= n; k++) print u[k], (key == "" ? "-" : key)
          }
          types = uris = suites = comps = key = enabled = ""; field = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (field == "URIs") uris = uris " " $0; next }
        {
          field = $1; sub(/:$/, "", field)
          value = $0; sub(/^[^:]*:[ \t]*/, "", value)
          if (field == "Types") types = value
          else if (field == "URIs") uris = value
          else if (field == "Suites") suites = value
          else if (field == "Components") comps = value
          else if (field == "Enabled") enabled = tolower(value)
          else if (field == "Signed-By" && value ~ /^\//) key = value
        }
        END { flush() }' "$f"
    done
  } | awk 'NF == 2 && !seen[$1]++'
}

ETC_APT="${VELMO_APT_ETC:-/etc/apt}"
ARCHIVES="$(machine_archives)"
if [ -z "$ARCHIVES" ]; then
  echo "fetch_third_party: no Debian archive for '$RELEASE' in this machine's apt sources" >&2
  exit 1
fi

LIST="$APT_DIR/sources.list"
: >"$LIST.new"
echo "$ARCHIVES" | while read -r uri key; do
  opt=""
  [ "$key" != "-" ] && opt="[signed-by=$key] "
  for suite in $(printf '%s\n' "$LWIP_SUITE" "$MBEDTLS_SUITE" | sort -u); do
    echo "deb-src $opt$uri $suite main" >>"$LIST.new"
  done
done
mv "$LIST.new" "$LIST"

CONF="$APT_DIR/apt.conf"
cat >"$CONF" <<EOF
Dir::Etc::SourceList "$LIST";
Dir::Etc::SourceParts "$APT_DIR/sources.list.d";
Dir::Etc::Preferences "$APT_DIR/preferences";
Dir::Etc::PreferencesParts "$APT_DIR/preferences.d";
Dir::State "$APT_DIR/state";
Dir::State::Lists "$APT_DIR/state/lists";
Dir::State::status "$APT_DIR/state/status";
Dir::Cache "$APT_DIR/cache";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
EOF
export APT_CONFIG="$CONF"

echo "fetch_third_party: reading the source indexes"
apt-get -q update >"$APT_DIR/update.log" 2>&1 || { cat "$APT_DIR/update.log" >&2; exit 1; }

# fetch NAME SUITE VERSION_PREFIX PATCHES(yes|no)
fetch() {
  name=$1 suite=$2 want=$3 patches=$4
  have_tree "$name" && return 0
  version="$(apt-cache showsrc "$name/$suite" 2>/dev/null | awk '/^Version:/ { print $2; exit }')"
  [ -z "$version" ] && version="$(apt-cache madison "$name" | awk -v s="$suite" '$0 ~ s && /Sources/ { print $3; exit }')"
  case "$version" in
    "$want"*|*:"$want"*) ;;
    *) echo "fetch_third_party: $name from $suite is '$version', not $want*" >&2; exit 1 ;;
  esac
  dl="$CACHE/downloads/$name"
  rm -rf "$dl" && mkdir -p "$dl"
  echo "fetch_third_party: fetching $name $version ($suite)"
  (cd "$dl" && apt-get -q source --download-only "$name=$version" >"$dl/fetch.log" 2>&1) ||
    { cat "$dl/fetch.log" >&2; exit 1; }
  dsc="$(ls "$dl"/*.dsc)"
  rm -rf "$CACHE/$name.new" "$CACHE/$name"
  # The archive's signed indexes vouch for the files apt fetched, so the
  # uploader's signature on the .dsc (whose key this machine lacks) is not
  # needed; dpkg-source still checks every file against the .dsc's sums.
  skip=""
  [ "$patches" = no ] && skip="--skip-patches"
  dpkg-source --no-copy $skip -x "$dsc" "$CACHE/$name.new" >"$dl/unpack.log" 2>&1 ||
    { cat "$dl/unpack.log" >&2; exit 1; }
  echo "$name $version $suite" >"$CACHE/$name.new/.velmo-source"
  mv "$CACHE/$name.new" "$CACHE/$name"
  rm -rf "$dl"
}

fetch lwip "$LWIP_SUITE" "$LWIP_VERSION" no
fetch mbedtls "$MBEDTLS_SUITE" "$MBEDTLS_VERSION" yes
# The indexes served this fetch only.
rm -rf "$APT_DIR/state/lists" "$APT_DIR/cache"
echo "fetch_third_party: sources in $CACHE"
