# Sourced by setup.sh (and its test): finds the URI of the machine's own Debian
# archive for a release, to point the Debian 13 source at the same mirror.
#
#   debian_source_uri CODENAME [APT_DIR]
#
# Reads APT_DIR (default /etc/apt): the deb822 files sources.list.d/*.sources
# first, then the one-line sources.list and sources.list.d/*.list. Prints the
# first URI of a "deb" entry that lists exactly CODENAME among its suites, or
# nothing. Each file is read by one awk that stops by itself: no pipeline here
# may lose its reader, since setup.sh runs under pipefail.

debian_source_uri() {
  local codename=$1 apt_dir=${2:-/etc/apt} file uri
  local -a deb822=() one_line=()
  for file in "$apt_dir"/sources.list.d/*.sources; do
    [[ -f "$file" ]] && deb822+=("$file")
  done
  [[ -f "$apt_dir/sources.list" ]] && one_line+=("$apt_dir/sources.list")
  for file in "$apt_dir"/sources.list.d/*.list; do
    [[ -f "$file" ]] && one_line+=("$file")
  done

  for file in "${deb822[@]}"; do
    # Stanzas are split by blank lines; field names are case-insensitive, a
    # line starting with white space continues the field before it, and
    # "Enabled: no" turns a stanza off.
    uri=$(awk -v suite="$codename" '
      function finish() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          n = split(suites, s, " ")
          for (i = 1; i <= n; ++i) if (s[i] == suite) { split(uris, u, " "); if (u[1] != "") { print u[1]; done = 1; exit } }
        }
        types = ""; uris = ""; suites = ""; enabled = ""; field = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { finish(); next }
      /^[ \t]/ {
        sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "")
        if (field == "types") types = types " " $0
        else if (field == "uris") uris = uris " " $0
        else if (field == "suites") suites = suites " " $0
        next
      }
      {
        colon = index($0, ":"); if (colon == 0) { field = ""; next }
        field = tolower(substr($0, 1, colon - 1))
        value = substr($0, colon + 1); sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
        gsub(/[ \t]+/, " ", value)
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "enabled") enabled = tolower(value)
      }
      END { if (!done) finish() }' "$file")
    if [[ -n "$uri" ]]; then
      printf '%s\n' "$uri"
      return 0
    fi
  done

  for file in "${one_line[@]}"; do
    # deb [options] uri suite [components]; options may hold spaces.
    uri=$(awk -v suite="$codename" '
      { sub(/#.*/, "") }
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) ++i; ++i }
        if ($(i + 1) == suite) { print $i; exit }
      }' "$file")
    if [[ -n "$uri" ]]; then
      printf '%s\n' "$uri"
      return 0
    fi
  done
  return 0
}
