#!/bin/sh
# End-to-end cases of the module: hostsim starts calc35a for an example order under Xvfb, xdotool works the
# form. Usage: run-case.sh BINDIR EXAMPLES CASE. Exit 77: xvfb-run or xdotool missing (skipped).
set -u
BIN=$1 EXAMPLES=$2 CASE=$3
if [ -z "${QZ_E2E_INNER:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "xvfb-run or xdotool missing"; exit 77; }
  QZ_E2E_INNER=1 exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp"
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
export QZ_RUNTIME_DIR=$WORK/run QZ_COMMON_DOCUMENTS=$WORK/docs
mkdir -p "$WORK/bin"; cp "$BIN/calc35a" "$BIN/pipesrv.exe" "$BIN/hostsim" "$WORK/bin/"
OUT=$WORK/out.txt
fail() { echo "FAIL: $*"; cat "$OUT" 2>/dev/null; exit 1; }

# Waits for a window whose name holds $1; prints its id.
window() { for i in $(seq 1 150); do w=$(xdotool search --name "$1" 2>/dev/null | head -1); [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.2; done; return 1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
key() { xdotool windowactivate --sync "$1" 2>/dev/null; xdotool key --window "$1" "$2"; sleep 0.3; }

# hostsim with the order and options in the background; the form's window id in $WIN.
start() { order=$1; shift; "$WORK/bin/hostsim" --order "$EXAMPLES/$order" --timeout 60 "$@" <"${HOSTSIM_INPUT:-/dev/null}" >"$OUT" 2>&1 & HS=$!
  WIN=$(window "$TITLE") || fail "no form window"; sleep 0.8; }
finish() { wait $HS; RC=$?; }
expect_out() { grep -qF "$1" "$OUT" || fail "missing: $1"; }

# Row y positions of the article grid (client coordinates): data row n at 91 + 22 * (n - 1) + 10.
ROW1=101 ROW2=123 TICKX=520 PERCENTX=430
TITLE='Müller'
case "$CASE" in
  write)
    start auftrag-bad.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2
    click "$WIN" $PERCENTX $ROW2; xdotool type --window "$WIN" 50; click "$WIN" $PERCENTX $ROW1
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out "ACTION=WRITE"; expect_out "CalcFileName=C:\\QZ\\Daten\\Auftrag-2024117.calc"; expect_out "DATA unchanged"
    # 312 + 50 % of 180 = 402 net; 19 % tax of it is 76,38.
    expect_out "und enthält 76,38 € Steuer."
    # The next run starts with the remembered ticks and percentage.
    start auftrag-bad.txt --expect-write; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "second run $RC"; expect_out "und enthält 76,38 € Steuer." ;;
  enter)
    # The percentage is committed by Enter, which walks on to the line's tick and leaves it ticked.
    start auftrag-bad.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2
    click "$WIN" $PERCENTX $ROW2; xdotool type --window "$WIN" 50; key "$WIN" Return
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out "ACTION=WRITE"; expect_out "und enthält 76,38 € Steuer." ;;
  esc)
    start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1; key "$WIN" Escape; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "Bereich unverändert" ;;
  compressed)
    TITLE='Schäfer'; start auftrag-heizung.txt --expect-write; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "DATA unchanged" ;;
  browse)
    TITLE='Bäckerei'; start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3
    BOX=$(window 'estg') || fail "no message box"; key "$BOX" Return; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "Bereich unverändert" ;;
  fullarea)
    # The area holds the written table when it is exactly 1,000,000 bytes long; one byte more is refused
    # with the module's message and leaves the area as it was. The first run measures how much the
    # write-back adds to the table sent (the area is kept until Enter on hostsim's input).
    HOSTSIM_INPUT=$WORK/enter; mkfifo "$HOSTSIM_INPUT"; exec 3<>"$HOSTSIM_INPUT"
    written() { for i in $(seq 1 100); do grep -q "bleibt bis Enter" "$OUT" && break; sleep 0.1; done
      area=$(sed -n 's/^Bereich: \([^ ]*\) .*/\1/p' "$OUT"); tr -d '\000' <"/dev/shm/$area" | wc -c; echo >&3; }
    start auftrag-bad.txt --oversize 990000 --expect-write --keep-area; key "$WIN" F3
    GROWTH=$(($(written) - 990000)); finish; [ $RC -eq 0 ] || fail "measuring run $RC"
    start auftrag-bad.txt --oversize $((1000000 - GROWTH)) --expect-write --keep-area; key "$WIN" F3
    SIZE=$(written); finish; [ $RC -eq 0 ] || fail "full area $RC"
    [ "$SIZE" -eq 1000000 ] || fail "written $SIZE bytes"; expect_out "ACTION=WRITE"
    export QZ_MESSAGE_LOG=$WORK/messages.txt; HOSTSIM_INPUT=
    start auftrag-bad.txt --oversize $((1000001 - GROWTH)) --expect-nowrite; key "$WIN" F3
    BOX=$(window 'estg') || fail "no message box"; key "$BOX" Return; finish
    [ $RC -eq 0 ] || fail "one byte more $RC"; expect_out "Bereich unverändert"
    printf 'Kalkulation kann nicht gespeichert werden:\nAuftragsdaten sind zu umfangreich\n' | cmp -s - "$QZ_MESSAGE_LOG" ||
      fail "message: $(cat "$QZ_MESSAGE_LOG")" ;;
  hostgone)
    # Host and pipe server vanish after 6066: the module still writes back and closes in bounded time.
    start auftrag-bad.txt --expect-write
    M=$(pgrep -f "^$WORK/bin/calc35a") || fail "no module process"
    AREA=$(sed -n 's/^Bereich: \([^ ]*\) .*/\1/p' "$OUT"); exec 4<"/dev/shm/$AREA"  # kept past the last holder
    rm "$WORK/bin/pipesrv.exe"; kill -KILL $HS $(pgrep -f "^$WORK/bin/pipesrv.exe"); wait $HS 2>/dev/null
    sleep 2; click "$WIN" $TICKX $ROW1; key "$WIN" F3
    for i in $(seq 1 150); do kill -0 $M 2>/dev/null || break; sleep 0.2; done
    kill -0 $M 2>/dev/null && { kill -KILL $M; fail "module still running"; }
    grep -q 'Sanitizer\|runtime error' "$OUT" && fail "sanitizer report"
    tr -d '\000' <&4 | grep -q '"ACTION",,"WRITE"' || fail "not written" ;;
  nohost)
    rm "$WORK/bin/pipesrv.exe"
    QZ_SCREENSHOT=$WORK/shot.png "$WORK/bin/calc35a" >"$OUT" 2>&1 & P=$!
    WIN=$(window '^§ 35a$') || fail "no form window"; sleep 0.5; key "$WIN" Escape; wait $P || fail "exit $?"
    [ -s "$WORK/shot.png" ] || fail "no screenshot"; [ ! -e "$WORK/bin/_TAVOCDLL.HS" ] || fail "list written" ;;
  install)
    mkdir -p "$WORK/host/CalcIni"; cp "$WORK/bin/calc35a" "$WORK/host/CalcIni/"
    printf '[ASHEMA]\r\nVALUE=blau\r\n' >"$WORK/host/SHEMA.INI"; echo scheme >"$WORK/host/COLORSHEMA_Blau.DAT"
    "$WORK/host/CalcIni/calc35a" INSTALL >"$OUT" 2>&1 || fail "exit $?"
    cmp -s "$WORK/host/COLORSHEMA_Blau.DAT" "$WORK/host/CalcIni/calc35a.SKM" || fail "scheme not copied" ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac
echo "PASS $CASE"
