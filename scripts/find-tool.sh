# Sourced by the scripts that start throw-away servers: find_tool NAME... prints the path of the
# first of the programs that is installed, on the PATH or in the usual system folders. None:
# one line on standard error naming `tool_user` and `tool_packages` (set by the caller), status 1.
find_tool() {
  local name prefix
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    for prefix in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
      if [[ -x "$prefix/$name" ]]; then echo "$prefix/$name"; return 0; fi
    done
  done
  echo "$tool_user: none of '$*' is installed ($tool_packages)" >&2
  return 1
}
