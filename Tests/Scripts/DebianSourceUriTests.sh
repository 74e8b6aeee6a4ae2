#!/usr/bin/env bash
# debian_source_uri against apt configurations as debootstrap, the Debian
# installer and container images write them, alone and mixed. Run under
# pipefail as setup.sh runs it: the look-up must print exactly one URI (or
# nothing) and succeed.
#
#   DebianSourceUriTests.sh path/to/debian-source-uri.sh
set -euo pipefail
source "$1"

work=$(mktemp -d "${TMPDIR:-/tmp}/quoravel-sources.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# case NAME EXPECTED: the apt folder is $work/NAME, filled by the caller.
check() {
  local name=$1 expected=$2 got status=0
  got=$(debian_source_uri bookworm "$work/$name") || status=$?
  if [[ $status -eq 0 && "$got" == "$expected" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s: expected "%s", got "%s" (status %d)\n' "$name" "$expected" "$got" "$status"
  fi
}

folder() { mkdir -p "$work/$1/sources.list.d"; }

# debootstrap and the installer: one-line list only.
folder list-only
cat >"$work/list-only/sources.list" <<'END'
deb http://mirror.one.test/debian bookworm main
deb http://security.one.test/debian-security bookworm-security main
END
check list-only http://mirror.one.test/debian

# Container images: deb822 only, several suites per stanza, security apart.
folder deb822-only
cat >"$work/deb822-only/sources.list.d/debian.sources" <<'END'
Types: deb
URIs: http://mirror.two.test/debian
Suites: bookworm-updates bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.two.test/debian-security
Suites: bookworm-security
Components: main
END
check deb822-only http://mirror.two.test/debian

# Both files, as a debootstrap root with a deb822 file copied in: one URI,
# the deb822 one.
folder both
cp "$work/list-only/sources.list" "$work/both/sources.list"
cp "$work/deb822-only/sources.list.d/debian.sources" "$work/both/sources.list.d/debian.sources"
check both http://mirror.two.test/debian

# Comments, a source-only stanza, a disabled stanza, lower-case field names,
# a continued field and several URIs: the first usable stanza's first URI.
folder deb822-shapes
cat >"$work/deb822-shapes/sources.list.d/debian.sources" <<'END'
# Types: deb
# URIs: http://commented.test/debian
# Suites: bookworm

Types: deb-src
URIs: http://source-only.test/debian
Suites: bookworm
Components: main

Enabled: no
Types: deb
URIs: http://disabled.test/debian
Suites: bookworm

# the mirror in use
types: deb deb-src
uris: http://first.test/debian
  http://second.test/debian
suites: bookworm-backports
  bookworm
components: main
END
check deb822-shapes http://first.test/debian

# One-line shapes: options in brackets, with and without spaces; deb-src,
# commented and other-suite lines are passed over.
folder list-shapes
cat >"$work/list-shapes/sources.list" <<'END'
# deb http://commented.test/debian bookworm main
deb-src http://source-only.test/debian bookworm main
deb http://other-suite.test/debian bookworm-backports main
deb [ arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg ] http://spaced.test/debian bookworm main
END
check list-shapes http://spaced.test/debian
folder list-options
printf 'deb [arch=amd64] http://packed.test/debian bookworm main contrib\n' >"$work/list-options/sources.list"
check list-options http://packed.test/debian

# A deb822 file without the release falls back to the one-line list, and a
# .list in sources.list.d counts like sources.list.
folder fallback
printf 'Types: deb\nURIs: http://elsewhere.test/debian\nSuites: trixie\n' >"$work/fallback/sources.list.d/other.sources"
printf 'deb http://dropin.test/debian bookworm main\n' >"$work/fallback/sources.list.d/mirror.list"
check fallback http://dropin.test/debian

# No source for the release at all: nothing printed, still a success.
folder none
printf 'deb http://mirror.one.test/debian trixie main\n' >"$work/none/sources.list"
check none ""
folder empty
check empty ""

printf '%d passed, %d failed\n' "$passed" "$failed"
((failed == 0))
