#!/usr/bin/env bash
# scripts/debian-mirror against small apt trees: each case writes its source
# files, then expects the printed archive (or a failure, "FAIL").
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED FILE=CONTENT... (CONTENT with \n escapes)
check() {
  local name="$1" expected="$2"; shift 2
  local dir="$work/$name"
  mkdir -p "$dir/sources.list.d"
  local spec
  for spec in "$@"; do printf '%b' "${spec#*=}" >"$dir/${spec%%=*}"; done
  local got
  if got="$(APT_SOURCES_DIR="$dir" "$script" bookworm 2>"$dir/err")"; then :; else got=FAIL; fi
  if [ "$got" != "$expected" ]; then
    echo "FAILED $name: expected '$expected', got '$got'"; failures=$((failures + 1))
  fi
  if [ "$got" = FAIL ] && ! grep -q "VELMORA_DEBIAN_MIRROR" "$dir/err"; then
    echo "FAILED $name: no French message naming VELMORA_DEBIAN_MIRROR"; failures=$((failures + 1))
  fi
}

check one_line file:///srv/a/debian \
  "sources.list=# deb file:///srv/old bookworm main\ndeb-src file:///srv/src bookworm main\ndeb file:///srv/a/debian/ bookworm main contrib\n"
check one_line_options file:///srv/b \
  "sources.list=deb [arch=amd64 signed-by=/k.gpg] file:///srv/b bookworm main\n"
check one_line_other_suites_skipped file:///srv/main \
  "sources.list=deb file:///srv/sec bookworm-security main\ndeb file:///srv/nf bookworm non-free\ndeb file:///srv/main bookworm main\n"
check deb822 file:///srv/c \
  "sources.list.d/debian.sources=Types: deb\n# a comment\nURIs: file:///srv/c\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /k.gpg\n\nTypes: deb\nURIs: file:///srv/security\nSuites: bookworm-security\nComponents: main\n"
check deb822_disabled_and_src_skipped file:///srv/e \
  "sources.list.d/a.sources=Types: deb-src\nURIs: file:///srv/src\nSuites: bookworm\nComponents: main\n\nTypes: deb\nURIs: file:///srv/d\nSuites: bookworm\nComponents: main\nEnabled: no\n\ntypes: deb deb-src\nuris: file:///srv/e file:///srv/f\nsuites: bookworm\ncomponents: main\n"
check deb822_inline_key_last_stanza file:///srv/g \
  "sources.list.d/k.sources=Types: deb\nURIs: file:///srv/g\nSuites: bookworm\nComponents: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n Comment: Suites: bookworm\n ."
check list_file_order file:///srv/first \
  "sources.list.d/10-first.sources=Types: deb\nURIs: file:///srv/first\nSuites: bookworm\nComponents: main\n" \
  "sources.list.d/20-second.list=deb file:///srv/second bookworm main\n" \
  "sources.list.d/00-disabled.list.save=deb file:///srv/saved bookworm main\n"
check sources_list_before_directory file:///srv/h \
  "sources.list=deb file:///srv/h bookworm main\n" \
  "sources.list.d/a.list=deb file:///srv/i bookworm main\n"
check none FAIL \
  "sources.list=deb file:///srv/x bullseye main\n"
check empty_tree FAIL

exit $((failures > 0))
