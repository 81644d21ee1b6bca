#!/usr/bin/env bash
# debian_mirror [APT_DIR]: prints the Debian mirror this machine's apt already uses for bookworm,
# read from APT_DIR/sources.list and APT_DIR/sources.list.d (one-line *.list and deb822 *.sources
# files; default APT_DIR /etc/apt), so that a clean root comes from the same place as the
# machine's own packages. Prints http://deb.debian.org/debian when no enabled http(s) "deb"
# source offers bookworm. Sourced by the package test; run directly it prints the mirror.

debian_mirror_fallback=http://deb.debian.org/debian

# Reads one-line sources ("deb [options] URI SUITE [COMPONENT...]") from stdin and prints
# "URI SUITE" for each binary source.
_debian_mirror_one_line() {
  local line words
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line%%#*}"
    # Options in brackets may hold spaces; they say nothing about the place.
    line="$(sed -E 's/\[[^]]*\]//' <<<"$line")"
    read -r -a words <<<"$line"
    [ "${#words[@]}" -ge 3 ] && [ "${words[0]}" = deb ] || continue
    echo "${words[1]} ${words[2]}"
  done
}

# Reads deb822 stanzas from stdin and prints "URI SUITE" for every URI and suite of each enabled
# stanza whose Types include deb.
_debian_mirror_deb822() {
  awk '
    function flush(   nu, ns, u, s, uris, suites) {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no") {
        nu = split(uri, uris, /[ \t]+/)
        ns = split(suite, suites, /[ \t]+/)
        for (u = 1; u <= nu; u++)
          for (s = 1; s <= ns; s++)
            if (uris[u] != "" && suites[s] != "") print uris[u], suites[s]
      }
      types = uri = suite = enabled = field = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {  # a continuation line adds to the field above
      if (field == "uris") uri = uri " " $0
      else if (field == "suites") suite = suite " " $0
      else if (field == "types") types = types " " $0
      next
    }
    {
      name = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      field = name
      if (name == "types") types = value
      else if (name == "uris") uri = value
      else if (name == "suites") suite = value
      else if (name == "enabled") enabled = value
      gsub(/^[ \t]+|[ \t]+$/, "", enabled)
    }
    END { flush() }
  '
}

debian_mirror() {
  local apt="${1:-/etc/apt}" file uri suite
  while read -r uri suite; do
    if [ "$suite" = bookworm ] && [[ "$uri" =~ ^https?:// ]]; then
      echo "${uri%/}"
      return 0
    fi
  done < <(
    for file in "$apt/sources.list" "$apt"/sources.list.d/*.list; do
      if [ -f "$file" ]; then _debian_mirror_one_line <"$file"; fi
    done
    for file in "$apt"/sources.list.d/*.sources; do
      if [ -f "$file" ]; then _debian_mirror_deb822 <"$file"; fi
    done
  )
  echo "$debian_mirror_fallback"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  debian_mirror "$@"
fi
