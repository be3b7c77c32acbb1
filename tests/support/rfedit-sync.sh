# Sourced by the rfedit scripts after OUT and P are set; rfedit runs with --sync "$SYNC". settle presses F12 and
# waits until rfedit has handled every input before it and has no message left (ends the script with 5 after 20 s).
SYNC=$OUT/sync
SETTLED=0
settle() {
  SETTLED=$((SETTLED + 1))
  xdotool key F12
  waited=0
  while [ "$(cat "$SYNC" 2>/dev/null | wc -l)" -lt "$SETTLED" ]; do
    waited=$((waited + 1))
    [ "$waited" -gt 400 ] && { echo "rfedit did not settle after step $SETTLED" >&2; kill "$P"; exit 5; }
    sleep 0.05
  done
}
