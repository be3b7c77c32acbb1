# Sourced by the scripts that have other programs read our files: peer_tools NAME... skips the test (exit 77)
# when a program is missing, else makes the scratch folder $TMP (removed at the end) the home folder.
# fail MESSAGE ends the test as failed.
peer_tools() {
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || { echo "SKIP: $p missing"; exit 77; }
  done
  TMP=$(mktemp -d)
  trap 'rm -rf "$TMP"' EXIT
  export HOME="$TMP"
}
fail() { echo "FAIL: $*"; exit 1; }
