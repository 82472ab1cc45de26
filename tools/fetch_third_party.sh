#!/bin/sh
# Fetches the sources of lwIP and Mbed TLS that the firmware compiles with
# its own configuration, as Debian source packages, at exactly the versions
# pinned in third_party/sources.txt:
#   lwIP      from Debian 12, the pristine upstream tree (Debian's patches
#             are not applied: they break an IPv6-only build);
#   Mbed TLS  3.6, from the Debian release that carries it (trixie), with
#             Debian's patches.
# Every downloaded file is checked against its pinned SHA-256 before it is
# unpacked; a version the archive no longer carries or a file whose sum
# differs stops the fetch with the package named.
#
# apt runs on a private configuration: its own source list, state and cache
# under the cache folder. The source list is derived from this machine's own
# apt sources (their Debian archive entries, turned into deb-src entries for
# the suites needed), so no host is named here, and the system's apt set-up
# is neither used for state nor changed.
#
# The trees are unpacked into the cache folder, outside the work tree:
#   ${VELMO_THIRD_PARTY_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmo-third-party}
# with lwip/ and mbedtls/ beside the private apt folder. Each tree's
# .velmo-source names what it holds ("NAME VERSION SUITE"); the build reads
# the trees from there (third_party/CMakeLists.txt computes the same path)
# and accepts only the pinned versions. A tree of the pinned version is
# kept, so a second run does nothing; a tree of another version is fetched
# anew.
#
# Needs apt-get, dpkg-source (dpkg-dev) and sha256sum; runs without root.
set -eu

CACHE="${VELMO_THIRD_PARTY_DIR:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/velmo-third-party}"
PINS="$(dirname "$0")/../third_party/sources.txt"
[ -f "$PINS" ] || { echo "fetch_third_party: no pin list at $PINS" >&2; exit 1; }

. /etc/os-release
RELEASE="${VERSION_CODENAME:?this machine names no Debian release}"

# pin NAME: "VERSION SUITE PATCHES" of the package line.
pin() { awk -v n="$1" '$1 == "package" && $2 == n { print $3, $4, $5; exit }' "$PINS"; }
# marker NAME: the .velmo-source line of the pinned tree.
marker() { pin "$1" | awk -v n="$1" '{ print n, $1, $2 }'; }
PACKAGES="$(awk '$1 == "package" { print $2 }' "$PINS")"

have_tree() { [ -f "$CACHE/$1/.velmo-source" ] && [ "$(cat "$CACHE/$1/.velmo-source")" = "$(marker "$1")" ]; }
have_all() {
  for name in $PACKAGES; do have_tree "$name" || return 1; done
}

if have_all; then
  exit 0
fi

for tool in apt-get dpkg-source flock sha256sum; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fetch_third_party: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
done

mkdir -p "$CACHE"
# One fetch at a time: several builds may configure at once.
exec 9>"$CACHE/.lock"
flock 9
if have_all; then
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
  for suite in $(for name in $PACKAGES; do pin "$name" | awk '{ print $2 }'; done | sort -u); do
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

# verify NAME FOLDER: every pinned file of NAME is in FOLDER with its
# pinned SHA-256.
verify() {
  name=$1 dir=$2
  awk -v n="$name" '$1 == "sha256" && $2 == n { print $3, $4 }' "$PINS" | {
    count=0
    while read -r want file; do
      count=$((count + 1))
      if [ ! -f "$dir/$file" ]; then
        echo "fetch_third_party: $name: $file was not downloaded (pinned in third_party/sources.txt)" >&2
        exit 1
      fi
      got="$(sha256sum "$dir/$file" | awk '{ print $1 }')"
      if [ "$got" != "$want" ]; then
        echo "fetch_third_party: $name: SHA-256 mismatch for $file: expected $want, got $got" >&2
        exit 1
      fi
    done
    if [ "$count" -eq 0 ]; then
      echo "fetch_third_party: $name: no SHA-256 pinned in third_party/sources.txt" >&2
      exit 1
    fi
  }
}

# fetch NAME: the pinned version of NAME, checked, into $CACHE/NAME.
fetch() {
  name=$1
  have_tree "$name" && return 0
  set -- $(pin "$name") "" "" ""
  version=$1 suite=$2 patches=$3
  if [ -z "$version" ] || [ -z "$suite" ]; then
    echo "fetch_third_party: $name: no package line in third_party/sources.txt" >&2
    exit 1
  fi
  # The versions of NAME's source package in SUITE ("NAME | VERSION | URI SUITE/main Sources").
  offered="$(apt-cache madison "$name" 2>/dev/null |
    awk -F ' *[|] *' -v s="$suite" '$3 ~ (" " s "/") && $3 ~ / Sources$/ { print $2 }' | sort -u | tr '\n' ' ')"
  offered="${offered% }"
  case " $offered " in
    *" $version "*) ;;
    *) echo "fetch_third_party: $name: $suite offers ${offered:-no version}, not the pinned $version (third_party/sources.txt)" >&2
       exit 1 ;;
  esac
  dl="$CACHE/downloads/$name"
  rm -rf "$dl" && mkdir -p "$dl"
  echo "fetch_third_party: fetching $name $version ($suite)"
  (cd "$dl" && apt-get -q source --download-only "$name=$version" >"$dl/fetch.log" 2>&1) ||
    { cat "$dl/fetch.log" >&2; exit 1; }
  verify "$name" "$dl"
  dsc="$(ls "$dl"/*.dsc)"
  rm -rf "$CACHE/$name.new" "$CACHE/$name.old"
  # The pinned sums vouch for the files apt fetched, so the uploader's
  # signature on the .dsc (whose key this machine lacks) is not needed;
  # dpkg-source still checks every file against the .dsc's sums.
  skip=""
  [ "$patches" = skip ] && skip="--skip-patches"
  dpkg-source --no-copy $skip -x "$dsc" "$CACHE/$name.new" >"$dl/unpack.log" 2>&1 ||
    { cat "$dl/unpack.log" >&2; exit 1; }
  marker "$name" >"$CACHE/$name.new/.velmo-source"
  # A tree of another version makes way only once the new one is whole.
  [ -e "$CACHE/$name" ] && mv "$CACHE/$name" "$CACHE/$name.old"
  mv "$CACHE/$name.new" "$CACHE/$name"
  rm -rf "$CACHE/$name.old" "$dl"
}

for name in $PACKAGES; do
  fetch "$name"
done
# The indexes served this fetch only.
rm -rf "$APT_DIR/state/lists" "$APT_DIR/cache"
echo "fetch_third_party: sources in $CACHE"
