#!/bin/sh
# End-to-end cases of the module: hostsim starts calc35a for an example order under Xvfb, xdotool works the
# form. Usage: run-case.sh BINDIR EXAMPLES CASE. Every run has an X server of its own (tools/with-xvfb);
# exit 77: Xvfb or xdotool missing (skipped; a failure with QZ_REQUIRE_E2E=1).
set -u
BIN=$1 EXAMPLES=$2 CASE=$3
# framed_edges_WIDTHxHEIGHT runs on a screen of that size.
case "$CASE" in framed_edges_*) export QZ_XVFB_SCREEN="${CASE#framed_edges_}x24" ;; esac
if [ -z "${QZ_E2E_INNER:-}" ]; then
  QZ_E2E_INNER=1 exec "$(dirname "$0")/../../tools/with-xvfb" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp"
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
# Everything a run keeps lies in its work folder: runtime objects (pipes, named mutexes), documents, temporary
# files and settings; the module answers F12 in the sync file.
export QZ_RUNTIME_DIR=$WORK/run QZ_COMMON_DOCUMENTS=$WORK/docs TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config
export QZ_SYNC_FILE=$WORK/sync
mkdir -p "$WORK/bin" "$WORK/tmp"; cp "$BIN/calc35a" "$BIN/pipesrv.exe" "$BIN/hostsim" "$WORK/bin/"
OUT=$WORK/out.txt
# xdotool's complaints go to a log of their own, printed with a failure.
XLOG=$WORK/xdotool.log
fail() { echo "FAIL: $*"; cat "$OUT" 2>/dev/null; sed 's/^/xdotool: /' "$XLOG" 2>/dev/null; exit 1; }

# Polls a command every 0.1 s until it succeeds, for at most $1 seconds; false after that.
within() { polls=$(($1 * 10)); shift; while ! "$@"; do polls=$((polls - 1)); [ $polls -gt 0 ] || return 1; sleep 0.1; done; }
# Waits for a window whose name holds $1 to be shown; prints its id.
shown_window() { found=$(xdotool search --onlyvisible --name "$1" 2>>"$XLOG" | head -1); [ -n "$found" ] && echo "$found"; }
window() { within 30 shown_window "$1"; }
# The process is there and not a zombie (read by the shell alone: the waits below ask often).
running() { [ -n "$1" ] && [ -r "/proc/$1/status" ] || return 1
  while read -r field value rest; do [ "$field" = State: ] && { [ "$value" != Z ]; return; }; done <"/proc/$1/status" 2>/dev/null; return 1; }
gone() { ! running "$1"; }
# The module of the run ($WORK/bin/calc35a, started by the host), in $MOD; none before the first run.
MOD=
module() { MOD=$(pgrep -n -f "^$WORK/bin/calc35a") || fail "no module process"; }
synced() { if [ -e "$QZ_SYNC_FILE" ]; then wc -l <"$QZ_SYNC_FILE"; else echo 0; fi; }
# F12 to the form: the module writes a line to its sync file once it has handled every input before the key
# (X delivers them in order) and no message waits. Returns once the line is there or the module has ended.
# Only the active form takes keys, and a window manager framing the form takes the focus away for a moment: an
# F12 not answered within 5 s is sent again; the answer to an earlier one, merely late, comes right before the
# later one's and is waited out.
answered() { [ "$(synced)" -gt "$1" ] || gone "$MOD"; }
settle() { running "$MOD" || return 0; lines=$(synced)
  for try in 1 2 3 4 5 6; do
    xdotool key --window "$WIN" F12 keyup F12 2>>"$XLOG"
    within 5 answered "$lines" && { [ $try -eq 1 ] || sleep 1; return 0; }
  done
  fail "the module did not answer F12 within 30 s"; }
# Clicks and keys wait until the module has handled them.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 2>>"$XLOG"; settle; }
# No window manager runs: activating is only tried. xdotool presses a focused window's key in the server but
# may send its release to the window alone; a key that ends the module is then left down, and the server's
# auto-repeat would press it into the next run's form: it is let go in the server too.
key() { xdotool windowactivate --sync "$1" 2>>"$XLOG"; xdotool key --window "$1" "$2" 2>>"$XLOG"; xdotool keyup "$2" 2>>"$XLOG"; settle; }
# Types the text $2 into the window $1.
input() { xdotool type --window "$1" -- "$2" 2>>"$XLOG"; settle; }

# hostsim with the order and options in the background; the form's window id in $WIN, the module in $MOD.
start() { order=$1; shift; "$WORK/bin/hostsim" --order "$EXAMPLES/$order" --timeout 60 "$@" <"${HOSTSIM_INPUT:-/dev/null}" >"$OUT" 2>&1 & HS=$!
  WIN=$(window "$TITLE") || fail "no form window"; module; settle; }
finish() { wait $HS; RC=$?; }
expect_out() { grep -qF "$1" "$OUT" || fail "missing: $1"; }

# Row y positions of the article grid (client coordinates): data row n at 91 + 22 * (n - 1) + 10.
ROW1=101 ROW2=123 ROW4=167 ROW5=189 ROW6=211 ROW7=233 TICKX=520 PERCENTX=430
# The tab "Einstellungen" and a point inside the template editor on it.
SETTINGSX=120 TABY=12 EDITX=150 EDITY=80
# The list of placeholders beside the template editor and its third line, "[§ 35a Summe Brutto]".
LBX=470 LBY3=189
# The tool bar's bold button above the template editor.
BOLDX=89 BOLDY=36
# A point inside the sum field.
SUMX=510 SUMY=305
# A click on "&Übernehmen" at the bottom right (Panel4's second button).
take() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; click "$WIN" $((WIDTH - 70)) $((HEIGHT - 20)); }
TITLE='Müller'
# MD5 digests (upper case) of the Windows-1252 form of each line of $1.
digests() { echo "$1" | while IFS= read -r a; do printf %s "$a" | iconv -f UTF-8 -t CP1252 | md5sum | cut -c1-32 | tr a-f A-F; done; }
# A template of all ten placeholders, one per line.
TEN='{\rtf1\ansi\deff0{\fonttbl{\f0 Tahoma;}}\f0 P0=[\'"'"'a7 35a Summe Netto]\par P1=[\'"'"'a7 35a Steueranteil]\par
P2=[\'"'"'a7 35a Summe Brutto]\par P3=[Rest-Summe Netto]\par P4=[Rest-Summe Brutto]\par P5=[Steueranteil]\par
P6=[Originaltext]\par P7=[Summe total Netto]\par P8=[Summe total Brutto]\par P9=[Summe total Steuer]\par}'
case "$CASE" in
  write)
    start auftrag-bad.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2
    click "$WIN" $PERCENTX $ROW2; input "$WIN" 50; click "$WIN" $PERCENTX $ROW1
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out "ACTION=WRITE"; expect_out "CalcFileName=C:\\QZ\\Daten\\Auftrag-2024117.calc"; expect_out "DATA unchanged"
    # 312 + 50 % of 180 = 402 net; 19 % tax of it is 76,38.
    expect_out "und enthält 76,38 € Steuer."
    # The listed rows, remembered in their order: the set through its parts, the set line itself not.
    KEYS=$(digests 'Demontage alter Sanitärobjekte L-DEM
Entsorgung Bauschutt L-ENT
Fliesenleger-Arbeitsstunde L-FLI
Wandfliese 30x60 weiß matt[Wandfliesen-Set]
Fliesenkleber flexibel 25 kg[Wandfliesen-Set]
Fugenmörtel grau 5 kg[Wandfliesen-Set]
Eckschutzschiene Edelstahl 2,50 m[Wandfliesen-Set]
Wand-WC spülrandlos mit Softclose-Sitz M-WC01
Waschtisch 60 cm mit Einhebelmischer M-WT60
Sanitärinstallateur-Arbeitsstunde L-SAN')
    [ "$(cut -d'"' -f2 "$WORK/bin/_TAVOCDLL.HS" | grep .)" = "$KEYS" ] || fail "listed rows: $(cat "$WORK/bin/_TAVOCDLL.HS")"
    grep -qF "\"$(echo "$KEYS" | sed -n 2p)\",\"50\",\"1\"," "$WORK/bin/_TAVOCDLL.HS" || fail "percentage not remembered"
    [ ! -e "$WORK/bin/_TAVOCDLL.RTF" ] || fail "the default template was saved"
    # The next run starts with the remembered ticks and percentage; the four parts of the set ticked add
    # exactly the set's 450,00; the template is edited before F3.
    start auftrag-bad.txt --expect-write
    for y in $ROW4 $ROW5 $ROW6 $ROW7; do click "$WIN" $TICKX $y; done
    click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY; key "$WIN" ctrl+Home
    input "$WIN" 'Hinweis: '; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "second run $RC"
    # 402 + 450 = 852 net: 1.013,88 gross with 161,88 tax.
    expect_out "Hinweis: Der Lohnanteil entsprechend § 35a Abs. 2 S. 2 EStG, beträgt 1.013,88 €, und enthält 161,88 € Steuer."
    grep -q 'Hinweis' "$WORK/bin/_TAVOCDLL.RTF" || fail "the edited template was not saved"
    # The worked example of the ten placeholders, net and gross.
    printf '%s' "$TEN" >"$WORK/bin/_TAVOCDLL.RTF"
    TITLE='Kern'; start auftrag-beispiel-netto.txt --expect-write; click "$WIN" $TICKX $ROW1; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "net example $RC"
    for v in P0=1.000,00 P1=190,00 P2=1.190,00 P3=4.000,00 P4=4.760,00 P5=760,00 'P6=Alter Fusstext.' \
             P7=5.000,00 P8=5.950,00 P9=950,00; do expect_out "$v"; done
    TITLE='Vogel'; start auftrag-beispiel-brutto.txt --expect-write; click "$WIN" $TICKX $ROW1; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "gross example $RC"
    for v in P0=100,00 P1=19,00 P2=119,00 P3=400,00 P4=476,00 P5=76,00 'P6=Alter Fusstext.' \
             P7=500,00 P8=595,00 P9=95,00; do expect_out "$v"; done ;;
  halfcent)
    # 10,00 whole and 1.000,05 at 50 % of a net order at 19 %: 510,025 rounds up to 510,03, the gross from it is
    # 606,94; the sum field shows 510,03 before F3 (read by the clipboard).
    printf '%s' "$TEN" >"$WORK/bin/_TAVOCDLL.RTF"
    TITLE='Kraus'; start ../tests/e2e/auftrag-halbcent.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2; click "$WIN" $PERCENTX $ROW2; input "$WIN" 50
    key "$WIN" Return; click "$WIN" $SUMX $SUMY; key "$WIN" End; key "$WIN" shift+Home; key "$WIN" ctrl+c; settle
    SHOWN=$(xclip -o -selection clipboard 2>>"$XLOG"); [ "$SHOWN" = 510,03 ] || fail "Summe shows $SHOWN"
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    for v in P0=510,03 P1=96,91 P2=606,94 P3=500,02 P4=595,02 P5=95,00 P7=1.010,05 P8=1.201,96 P9=191,91; do
      expect_out "$v"; done ;;
  setdiscount)
    # A set at 1,05 less 50 % of a net order at 19 %: its parts ticked count 0,525 rounded up, 0,53 (the first
    # part shows 0,35, the last the rest, 0,18); the gross from it is 0,63. hostsim's SummeBetrag of the set is
    # 0,53 as well.
    printf '%s' "$TEN" >"$WORK/bin/_TAVOCDLL.RTF"
    TITLE='Sommer'; start ../tests/e2e/auftrag-set-rabatt.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2
    click "$WIN" $SUMX $SUMY; key "$WIN" End; key "$WIN" shift+Home; key "$WIN" ctrl+c; settle
    SHOWN=$(xclip -o -selection clipboard 2>>"$XLOG"); [ "$SHOWN" = 0,53 ] || fail "Summe shows $SHOWN"
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    for v in P0=0,53 P1=0,10 P2=0,63 P3=10,00 P4=11,90 P5=1,90 P7=10,53 P8=12,53 P9=2,00; do
      expect_out "$v"; done ;;
  drag)
    # A placeholder dragged from the list onto the template lands at the caret (the template's end); a drag
    # ended with Esc changes nothing. The template saved on close ends with the placeholder, and with F3 the
    # footer text ends with its value.
    start auftrag-bad.txt --expect-nowrite
    click "$WIN" $TICKX $ROW1; click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY; key "$WIN" ctrl+End
    drag() { xdotool mousemove --window "$WIN" $LBX $LBY3 mousedown 1; sleep 0.3
      for x in 420 340 260 200; do xdotool mousemove --window "$WIN" $x $((LBY3 - (420 - x) / 4)); sleep 0.1; done
      [ "${1:-}" = esc ] && { xdotool key --window "$WIN" Escape; sleep 0.2; }
      xdotool mouseup 1; settle; }
    drag esc; drag; key "$WIN" Escape; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    FLAT=$(tr -d '\r\n' <"$WORK/bin/_TAVOCDLL.RTF")
    # The default template holds the placeholder once; the drop adds it once, at the end.
    [ "$(printf '%s' "$FLAT" | grep -o '35a Summe Brutto\]' | wc -l)" -eq 2 ] || fail "placeholders: $FLAT"
    case "$FLAT" in *'35a Summe Brutto]\par}') ;; *) fail "no placeholder at the end: $FLAT" ;; esac
    start auftrag-bad.txt --expect-write; click "$WIN" $TICKX $ROW1; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "F3 $RC"
    V=$(sed -n 's/.*beträgt \([0-9.]*[0-9],[0-9][0-9]\) €, und enthält.*/\1/p' "$OUT" | head -1)
    [ -n "$V" ] && grep -qE "Steueranteil\.$V *\$" "$OUT" || fail "the footer does not end with the value $V" ;;
  enter)
    # The percentage is committed by Enter, which walks on to the line's tick and leaves it ticked.
    start auftrag-bad.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $TICKX $ROW2
    click "$WIN" $PERCENTX $ROW2; input "$WIN" 50; key "$WIN" Return
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out "ACTION=WRITE"; expect_out "und enthält 76,38 € Steuer." ;;
  percent|percent_refused)
    # The percent cell of a ticked line of 400,00 net (19 % tax) takes digits and one decimal separator: the
    # line feed of Ctrl+Enter, blanks and "%" are refused at the key, so "25" counts 100,00 (119,00 gross)
    # and is remembered as 25. An empty cell and "0" count the whole line. Each run starts without a list.
    TITLE='Weber'; LIST=$WORK/bin/_TAVOCDLL.HS; ARTICLE=$(digests 'Maler-Arbeitsstunde L-MAL')
    QUARTER='beträgt 119,00 €, und enthält 19,00 € Steuer.' WHOLE='beträgt 476,00 €, und enthält 76,00 € Steuer.'
    remembered() { grep -qF "\"$ARTICLE\",\"$1\",\"1\"," "$LIST" || fail "not remembered as $1: $(cat "$LIST")"; rm "$LIST"; }
    typed() { start ../tests/e2e/auftrag-prozent.txt "$1"; click "$WIN" $TICKX $ROW1; click "$WIN" $PERCENTX $ROW1
      if [ -n "$2" ]; then input "$WIN" "$2"; fi; }
    case "$CASE" in
      percent)
        typed --expect-write 25; key "$WIN" ctrl+Return; key "$WIN" Return; key "$WIN" F3; finish
        [ $RC -eq 0 ] || fail "Ctrl+Enter $RC"; expect_out "$QUARTER"; remembered 25
        typed --expect-write '25 %'; key "$WIN" Return; key "$WIN" F3; finish
        [ $RC -eq 0 ] || fail "25 % $RC"; expect_out "$QUARTER"; remembered 25
        typed --expect-write ''; key "$WIN" F3; finish
        [ $RC -eq 0 ] || fail "empty $RC"; expect_out "$WHOLE"; remembered 0
        typed --expect-write 0; key "$WIN" Return; key "$WIN" F3; finish
        [ $RC -eq 0 ] || fail "0 $RC"; expect_out "$WHOLE"; remembered 0 ;;
      percent_refused)
        # What passes the key filter ("150") or comes by the clipboard ("abc") is refused when "&Übernehmen"
        # commits it (F3, or the mouse on the button): the form stays open, nothing is written or remembered,
        # and Esc closes it. The key or click before has been handled (settled) when open() looks.
        open() { running "$MOD" && xdotool getwindowname "$WIN" >/dev/null 2>>"$XLOG"; }
        refused() { open || fail "closed by $1"; key "$WIN" Escape; finish
          [ $RC -eq 0 ] || fail "$1: $RC"; expect_out "Bereich unverändert"; [ ! -e "$LIST" ] || fail "$1: list written"; }
        typed --expect-nowrite 150; key "$WIN" F3; refused "150 and F3"
        typed --expect-nowrite 150; take; refused "150 and a click"
        printf abc | xclip -selection clipboard >/dev/null 2>>"$XLOG"
        typed --expect-nowrite ''; key "$WIN" ctrl+v; key "$WIN" F3; refused "a pasted abc and F3"
        # The editor stays open on the refused cell, by the key and by the mouse: the percentage typed next counts.
        typed --expect-write 150; key "$WIN" F3; open || fail "closed by 150 and F3"
        input "$WIN" 25; key "$WIN" Return; key "$WIN" F3; finish
        [ $RC -eq 0 ] || fail "corrected after F3: $RC"; expect_out "$QUARTER"; remembered 25
        typed --expect-write 150; take; open || fail "closed by 150 and a click"
        input "$WIN" 25; key "$WIN" Return; take; finish
        [ $RC -eq 0 ] || fail "corrected after a click: $RC"; expect_out "$QUARTER"; remembered 25 ;;
    esac ;;
  exits_valid1|exits_valid2|exits_refused1|exits_refused2|exits_refused3|exits_typedsum|exits_sumfield|exits_burst|exits_chord)
    # One table of the ways out of a cell edit by what was typed, on tests/e2e/auftrag-ausgaenge.txt (lines of
    # 600,00 / 400,00 / 540,00 / 900,00, then 10,00 ones; the list scrolls). "25" counts a quarter of its line,
    # "150" is refused: within the grid the editor stays on its cell (the "30" typed next lands there), leaving
    # the grid gives the old value back. A row names the line it edits and what the remembered list then holds
    # for it (percentage/tick). Each case is one run of the module with several rows, each on a line of its own,
    # and ends with the amount written back (the template holds only [§ 35a Summe Netto]: the sum field's value).
    # Each run starts with lines 1 to 8 remembered at 0 %, ticked but those named.
    TITLE='Braun'; LIST=$WORK/bin/_TAVOCDLL.HS; ROWS=$WORK/rows; FAILED=0; setxkbmap de || fail "setxkbmap"
    KEYS=$(digests 'Zimmerer-Arbeitsstunde L-ZIM
Dachdecker-Arbeitsstunde L-DAC
Spengler-Arbeitsstunde L-SPE
Gerüst M-GER
Dachlatte 4 m M-D01
Dachlatte 5 m M-D02
Konterlatte 4 m M-D03
Konterlatte 5 m M-D04')
    ARTICLEX=100 PRICEX=330 HEADERY=81 CALCX=40 SCROLLX=566 SCROLLDOWNY=276
    y() { echo $((ROW1 + 22 * ($1 - 1))); }
    run() { n=0; echo "$KEYS" | while read -r k; do n=$((n + 1)); t=1; for u in "$@"; do [ "$u" = $n ] && t=0; done
        printf '"%s","0","%s",\r\n' "$k" $t; done >"$LIST"
      printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Tahoma;}}\f0 S=[\'"'"'a7 35a Summe Netto]\par}' >"$WORK/bin/_TAVOCDLL.RTF"
      start ../tests/e2e/auftrag-ausgaenge.txt --expect-write --timeout 120; }
    # Rows of the run: NAME|EXPECTED|LINE, or NAME|EXPECTED|=GOT.
    expect() { echo "$1|$3|$2" >>"$ROWS"; }
    noted() { echo "$1|$2|=$3" >>"$ROWS"; }
    state() { k=$(echo "$KEYS" | sed -n "$1p"); echo "L$1 $(grep -F "\"$k\"" "$LIST" | cut -d'"' -f4,6 | tr '"' /)"; }
    report() { r=PASS; [ "$2" = "$3" ] || { r=FAIL; FAILED=1; }; printf '%-58s %-14s %-14s %s\n' "$1" "$2" "$3" $r; }
    # Ends the run (Esc when the form stays open after its last key) and reports its rows and the amount written.
    written() { within 20 gone "$MOD" || key "$WIN" Escape; finish
      grep -q 'Sanitizer\|runtime error' "$OUT" && fail "sanitizer report"
      while IFS='|' read -r name want line; do
        case "$line" in =*) report "$name" "$want" "${line#=}" ;; *) report "$name" "L$line $want" "$(state "$line")" ;; esac
      done <"$ROWS"; rm "$ROWS"
      report "  written back" "$1" "$(sed -n 's/^  S=//p' "$OUT" | head -1)"; }
    edit() { click "$WIN" $PERCENTX "$(y "$1")"; [ -z "${2:-}" ] || input "$WIN" "$2"; }
    wheel() { xdotool mousemove --window "$WIN" $PRICEX $ROW4 click 5 2>>"$XLOG"; settle; }
    scrollbar() { click "$WIN" $SCROLLX $SCROLLDOWNY; }
    settings() { click "$WIN" $SETTINGSX $TABY; click "$WIN" $CALCX $TABY; }
    # Back to the top of the list without an edit: a click on an article cell, then Ctrl+Home.
    top() { click "$WIN" $ARTICLEX $ROW1; key "$WIN" ctrl+Home; }
    # "150" refused by the exit, then "30" and Enter: the line holds 30 when the editor stayed on it.
    stays() { edit "$1" 150; eval "$2"; input "$WIN" 30; key "$WIN" Return; }
    # Pixels and the clipboard are read after one more answer to F12: since the step's answer the module has
    # waited for input, which first sends its requests (its drawing, its claim on the clipboard) to the X server.
    # The red, green and blue of each pixel of the window in x $1 to $3, y $2 to $4, one pixel a line.
    pixels() { settle; xwd -silent -id "$WIN" | xwdtopnm -plain 2>/dev/null | awk -v x0=$1 -v y0=$2 -v x1=$3 -v y1=$4 '
      { for (i = 1; i <= NF; i++) v[n++] = $i }
      END { for (y = y0; y <= y1; y++) for (x = x0; x <= x1; x++) { p = 4 + 3 * (y * v[1] + x); print v[p], v[p + 1], v[p + 2] } }'; }
    # The tick cell of line $1 shows a ticked box: green pixels of the check mark.
    drawn() { pixels 486 $((91 + 22 * ($1 - 1))) 549 $((111 + 22 * ($1 - 1))) |
      awk '$2 > $1 + 40 && $2 > $3 + 40 { g++ } END { print (g > 0 ? "drawn" : "blank") }'; }
    # What the sum field shows, as a digest of its pixels.
    sumlook() { pixels 454 295 568 312 | md5sum; }
    sumfield() { click "$WIN" $SUMX $SUMY; key "$WIN" End; key "$WIN" shift+Home; }
    # The sum field's text, read by the clipboard; the field stays focused with its text selected.
    shown() { sumfield; key "$WIN" ctrl+c; settle; xclip -o -selection clipboard 2>>"$XLOG"; }
    paste() { printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>>"$XLOG"; key "$WIN" ctrl+v; }

    echo "exit, what was typed                                       expected       got"
    case "$CASE" in
      exits_valid1)
        run 2
        edit 2 25; key "$WIN" Return; expect "Enter, 25" 2 25/1; noted "Enter, 25: the tick it set drawn" drawn "$(drawn 2)"
        edit 1 25; key "$WIN" Down; expect "arrow (Down), 25" 1 25/1
        edit 3 25; key "$WIN" ctrl+Home; expect "Ctrl+Home, 25" 3 25/1
        edit 5 25; edit 6; expect "click on another row's percent cell, 25" 5 25/1
        edit 6 25; click "$WIN" $TICKX "$(y 7)"; expect "click on another row's tick box, 25" 6 25/1; expect "  the box clicked" 7 0/0
        edit 8 25; click "$WIN" $PERCENTX $HEADERY; expect 'click on the header "Prozent", 25' 8 25/1
        edit 4 25; key "$WIN" alt+udiaeresis; expect "Alt+Ü, 25" 4 25/1
        written 617,50 ;;
      exits_valid2)
        run
        edit 1 25; key "$WIN" Tab; expect "Tab, 25" 1 25/1
        edit 2 25; click "$WIN" $SUMX $SUMY; expect "click on the sum field, 25" 2 25/1
        edit 3 25; settings; expect 'the tab "Einstellungen", 25' 3 25/1
        edit 4 25; click "$WIN" $PRICEX $ROW1; expect "click on another row's plain cell, 25" 4 25/1
        edit 5 25; key "$WIN" Next; top; expect "PageDown, 25" 5 25/1
        edit 6 25; wheel; top; expect "one wheel notch, 25" 6 25/1
        edit 7 25; scrollbar; key "$WIN" Return; top; expect "scroll bar arrow (then Enter), 25" 7 25/1
        edit 8 25; key "$WIN" F3; expect "F3, 25" 8 25/1
        written 620,00 ;;
      exits_refused1)
        run
        stays 1 'key "$WIN" Return'; expect "Enter, 150" 1 30/1
        stays 2 'before=$(sumlook); click "$WIN" $PRICEX "$(y 5)"; after=$(sumlook)'
        expect "click on another row's plain cell, 150" 2 30/1
        noted "  the sum shown before it" same "$([ "$after" = "$before" ] && echo same || echo changed)"
        stays 3 'edit 6'; expect "click on another row's percent cell, 150" 3 30/1; expect "  the cell clicked" 6 0/1
        stays 4 'click "$WIN" $TICKX "$(y 7)"'; expect "click on another row's tick box, 150" 4 30/1; expect "  the box clicked" 7 0/1
        stays 8 'key "$WIN" Down'; expect "arrow (Down), 150" 8 30/1
        key "$WIN" F3; written 765,00 ;;
      exits_refused2)
        run
        # In the editor Ctrl+Home may move the caret only: the text is selected before the "30".
        stays 3 'key "$WIN" ctrl+Home; key "$WIN" End; key "$WIN" shift+Home'; expect "Ctrl+Home, 150" 3 30/1
        stays 4 'click "$WIN" $PERCENTX $HEADERY'; expect 'click on the header "Prozent", 150' 4 30/1
        stays 2 'key "$WIN" Next'; top; expect "PageDown, 150" 2 30/1
        stays 1 wheel; top; expect "one wheel notch, 150" 1 30/1
        edit 5 25; take; expect 'click on "&Übernehmen", 25' 5 25/1
        written 764,50 ;;
      exits_refused3)
        run
        edit 1 150; key "$WIN" Tab; expect "Tab, 150: the old value" 1 0/1
        edit 2 150; click "$WIN" $SUMX $SUMY; expect "click on the sum field, 150: the old value" 2 0/1
        edit 3 150; settings; expect 'the tab "Einstellungen", 150: the old value' 3 0/1
        stays 4 'key "$WIN" F3'; expect "F3, 150" 4 30/1
        stays 5 take; expect 'click on "&Übernehmen", 150' 5 30/1
        stays 6 'key "$WIN" alt+udiaeresis'; expect "Alt+Ü, 150" 6 30/1
        stays 7 'scrollbar; key "$WIN" F3'; expect "scroll bar arrow (then F3), 150" 7 30/1
        key "$WIN" F3; written 1.829,00 ;;
      exits_typedsum)
        # A sum typed by hand stays when the opened cell is left unchanged.
        run 1 3 4 5 6 7 8
        sumfield; input "$WIN" 123,45; edit 2; take
        expect 'unchanged, click on "&Übernehmen": the typed sum' 2 0/1
        written 123,45 ;;
      exits_sumfield)
        # In the sum field a text is taken as it shows or refused with the old one kept (400,00: line 2 alone).
        run 1 3 4 5 6 7 8
        old=$(shown)
        for v in 'p1.234,56 EUR' pabc t1E300 t1E t- t,; do
          case $v in p*) paste "${v#p}"; how="pasted" ;; *) input "$WIN" "${v#t}"; how=typed ;; esac
          click "$WIN" $ARTICLEX $ROW1; noted "sum field, $how \"${v#?}\"" "$old" "$(shown)"
        done
        # The pasted amount is written, also after cells opened and left unchanged.
        paste 1.234,56; edit 2; key "$WIN" Return; edit 3; click "$WIN" $PRICEX $ROW5; edit 4; key "$WIN" Next; top
        edit 2; key "$WIN" F3
        expect 'sum field, pasted "1.234,56"; unchanged cells, F3' 2 0/1
        written 1.234,56 ;;
      exits_chord)
        # Alt+Ü as one chord without a pause (modifiers held before let go first), alone and right after a "5" that
        # opens line 2's editor, on the German layout: "&Übernehmen" takes the statement over every time. Lines 1
        # and 2 ticked: 600,00 and 5 % of 400,00, or the whole 400,00 without the 5. On the US layout, which has no
        # Ü, xdotool binds it to a spare key code only for the moment of the key: typed with xdotool's own pause
        # (a binding taken back before any program can read it, as without a pause, carries no character).
        for layout in "de 0" "us 12"; do
          setxkbmap "${layout% *}" || fail "setxkbmap ${layout% *}"
          for five in 5 ""; do
            run 3 4 5 6 7 8; click "$WIN" $PRICEX "$(y 2)"; key "$WIN" Right; key "$WIN" Right; key "$WIN" Left
            xdotool key --clearmodifiers --delay "${layout#* }" $five alt+udiaeresis 2>>"$XLOG"; settle
            if [ -n "$five" ]; then expect "${layout% *}: 5, then Alt+Ü in one burst" 2 5/1; written 620,00
            else expect "${layout% *}: Alt+Ü alone" 2 0/1; written 1.000,00; fi
          done
        done ;;
      exits_burst)
        # "5" and Enter in one burst on line 2's percent cell, reached by Left with no editor open: the character
        # that opens the editor comes before the Enter that ends it. Lines 1 and 2 ticked: 600,00 and 5 % of
        # 400,00 (the whole 400,00 when the 5 is lost); six runs.
        for i in 1 2 3 4 5 6; do
          run 3 4 5 6 7 8; click "$WIN" $PRICEX "$(y 2)"; key "$WIN" Right; key "$WIN" Right; key "$WIN" Left
          xdotool key --window "$WIN" --delay 0 5 Return 2>>"$XLOG"; settle; key "$WIN" F3
          expect "run $i: 5 and Enter in one burst" 2 5/1; written 620,00
        done ;;
    esac
    [ $FAILED = 0 ] || fail "rows failed" ;;
  flatui)
    # The flat button "&Abbrechen" (Panel4's, at the bottom right) ends the form without writing.
    start auftrag-bad.txt --expect-nowrite
    eval "$(xdotool getwindowgeometry --shell "$WIN")"; click "$WIN" $((WIDTH - 195)) $((HEIGHT - 20)); finish
    [ $RC -eq 0 ] || fail "abort $RC"; expect_out "Bereich unverändert"
    # The template's first line selected and made bold with the tool bar's bold button is saved bold.
    start auftrag-bad.txt --expect-write
    click "$WIN" $TICKX $ROW1; click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY
    key "$WIN" ctrl+Home; key "$WIN" shift+End; click "$WIN" $BOLDX $BOLDY; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "bold $RC"
    grep -q '\\b[ \\]' "$WORK/bin/_TAVOCDLL.RTF" || fail "not bold: $(cat "$WORK/bin/_TAVOCDLL.RTF")" ;;
  clipboard)
    # The template editor's clipboard keys with another program (xclip): its UTF-8 text pasted by Ctrl+V at the
    # template's end, the two words selected by Ctrl+Shift+Left and copied by Ctrl+C reach it whole, Ctrl+X
    # takes them out and puts them there too, one Ctrl+V brings them back: the saved template holds them once.
    command -v xclip >/dev/null || fail "xclip missing (tools/install-deps)"
    clip() { xclip -o -selection clipboard -t UTF8_STRING 2>>"$XLOG"; }
    start auftrag-bad.txt --expect-nowrite
    click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY; key "$WIN" ctrl+End
    printf ' Ω Übernahme' | xclip -selection clipboard -t UTF8_STRING >/dev/null 2>>"$XLOG"
    key "$WIN" ctrl+v; key "$WIN" ctrl+shift+Left; key "$WIN" ctrl+shift+Left
    printf 'alt' | xclip -selection clipboard >/dev/null 2>>"$XLOG"
    key "$WIN" ctrl+c; [ "$(clip)" = 'Ω Übernahme' ] || fail "Ctrl+C gave '$(clip)'"
    printf 'alt' | xclip -selection clipboard >/dev/null 2>>"$XLOG"
    key "$WIN" ctrl+x; [ "$(clip)" = 'Ω Übernahme' ] || fail "Ctrl+X gave '$(clip)'"
    key "$WIN" ctrl+v; key "$WIN" Escape; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    FLAT=$(tr -d '\r\n' <"$WORK/bin/_TAVOCDLL.RTF")
    case "$FLAT" in *"\\u937? \\'dcbernahme"*) ;; *) fail "saved template: $FLAT" ;; esac
    [ "$(printf '%s' "$FLAT" | grep -o bernahme | wc -l)" -eq 1 ] || fail "not once: $FLAT" ;;
  characters)
    # Characters outside Windows-1252 in the template editor: "ж" typed on a Russian keymap (a key of its own, so
    # no spare key code is raced), "😀€b" pasted from another program (xclip). The saved template holds them as
    # \u words (the "€" as its Windows-1252 byte) and the footer written back holds them whole.
    command -v xclip >/dev/null || fail "xclip missing (tools/install-deps)"
    start auftrag-bad.txt --expect-write
    click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY; key "$WIN" ctrl+End
    setxkbmap ru || fail "setxkbmap ru"; key "$WIN" Cyrillic_zhe; setxkbmap de || fail "setxkbmap de"
    printf '😀€b' | xclip -selection clipboard -t UTF8_STRING >/dev/null 2>>"$XLOG"; key "$WIN" ctrl+v
    key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out 'Steueranteil.ж😀€b'
    FLAT=$(tr -d '\r\n' <"$WORK/bin/_TAVOCDLL.RTF")
    case "$FLAT" in *"Steueranteil.\\u1078?\\u-10179?\\u-8704?\\'80b"*) ;; *) fail "saved template: $FLAT" ;; esac ;;
  esc)
    start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1; key "$WIN" Escape; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "Bereich unverändert"
    # The form's window destroyed by another program ends the module as "&Abbrechen" does: the edited template
    # saved, nothing written back, the host told (6067, 6070).
    start auftrag-bad.txt --expect-nowrite
    click "$WIN" $SETTINGSX $TABY; click "$WIN" $EDITX $EDITY; key "$WIN" ctrl+End; input "$WIN" Fensterlos
    xdotool windowclose "$WIN" 2>>"$XLOG"
    within 30 gone $HS || fail "hostsim still runs after the window was destroyed"; finish
    [ $RC -eq 0 ] || fail "window destroyed: hostsim $RC"
    expect_out "Bereich unverändert"; expect_out "6067: 1, "; expect_out "6070: 1"
    grep -q Fensterlos "$WORK/bin/_TAVOCDLL.RTF" || fail "the template was not saved" ;;
  escf3)
    # Esc and F3 typed at once (xdotool without a pause): the first end decides. Esc first writes nothing, and
    # the host hears its end once; F3 first writes, and an Esc or F3 behind it changes nothing.
    start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1
    xdotool key --delay 0 Escape F3 2>>"$XLOG"; xdotool keyup Escape F3 2>>"$XLOG"; finish
    [ $RC -eq 0 ] || fail "Esc F3: hostsim $RC"; expect_out "Bereich unverändert"; expect_out "6067: 1, "
    for keys in "F3 Escape" "F3 F3"; do
      start auftrag-bad.txt --expect-write; click "$WIN" $TICKX $ROW1
      xdotool key --delay 0 $keys 2>>"$XLOG"; xdotool keyup $keys 2>>"$XLOG"; finish
      [ $RC -eq 0 ] || fail "$keys: hostsim $RC"; expect_out "ACTION=WRITE"; expect_out "6067: 1, "
    done ;;
  sigterm|xkill|xkill_focus|sigdouble|sigclose)
    # However the module is ended from outside, in every state (on the idle form, with the browse notice up and
    # with the question of "Merkliste löschen" up), nothing is written back, the host is told once (6067, 6070)
    # and the module ends at once. sigterm: SIGTERM (a logout, kill, a service manager), SIGHUP (the terminal's
    # hang-up) and SIGINT (its Ctrl+C) end it as the session's end does, with 0; sigdouble: two of them back to
    # back (a log-out, Ctrl+C pressed twice) end it once; xkill: its X connection killed (xdotool windowkill), it
    # ends with 1 (no display), which hostsim reports as a failed module (4); xkill_focus: so while the sum field
    # or the percent editor has the focus, also with the toolkit's log switched off; sigclose: a signal right
    # after the user's own close by Esc (no pause, and a little later) is served by that close's end.
    by_signal() { for s in $SIG; do kill "-$s" "$MOD"; done; }
    by_xkill() { xdotool windowkill "$WIN" 2>>"$XLOG"; }
    ended() { within 10 gone "$MOD" || fail "$1: the module still runs"
      within 30 gone $HS || fail "$1: hostsim still runs"; finish
      [ $RC -eq $((CODE ? 4 : 0)) ] || fail "$1: hostsim $RC"; expect_out "Modul beendet mit $CODE "
      expect_out "Bereich unverändert"; expect_out "6067: 1, "; expect_out "6070: 1"; }
    states() {
      TITLE='Müller'; start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1; $1; ended "$2, the idle form"
      TITLE='Bäckerei'; start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3
      window 'estg' >/dev/null || fail "no browse notice"; $1; ended "$2, the browse notice"
      TITLE='Müller'; start auftrag-bad.txt --expect-nowrite
      eval "$(xdotool getwindowgeometry --shell "$WIN")"; click "$WIN" 70 $((HEIGHT - 20))
      window 'estg' >/dev/null || fail "no question"; $1; ended "$2, the question"; }
    # The sum field focused by Shift+Tab and by a click; the percent editor open with a typed text.
    focused() {
      TITLE='Müller'; start auftrag-bad.txt --expect-nowrite; key "$WIN" shift+Tab; $1; ended "$2, Shift+Tab to Summe"
      start auftrag-bad.txt --expect-nowrite; click "$WIN" $SUMX $SUMY; $1; ended "$2, a click into Summe"
      start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1; click "$WIN" $PERCENTX $ROW1; input "$WIN" 25
      $1; ended "$2, the percent editor open"; }
    case "$CASE" in
      xkill) CODE=1; states by_xkill "the X connection killed" ;;
      xkill_focus) CODE=1; focused by_xkill "the X connection killed"
        export QT_LOGGING_RULES='*=false'; focused by_xkill "the X connection killed, the toolkit's log off" ;;
      sigdouble) CODE=0; for SIG in "HUP TERM" "TERM TERM" "INT INT"; do states by_signal "SIG${SIG% *}+${SIG#* }"; done ;;
      sigclose) CODE=0
        for SIG in TERM HUP INT; do for pause in 0 0 0 0.05 0.2; do
          TITLE='Müller'; start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1
          # Esc is let go in the server too (as by key), meanwhile the signal comes.
          xdotool key --window "$WIN" Escape 2>>"$XLOG"; (sleep $pause; kill "-$SIG" "$MOD" 2>/dev/null) &
          xdotool keyup Escape 2>>"$XLOG"; wait $!; ended "SIG$SIG $pause s after Esc"
        done; done ;;
      *) CODE=0; for SIG in TERM HUP INT; do states by_signal "SIG$SIG"; done ;;
    esac ;;
  framed_place|framed_close|framed_edges_*)
    # Under a window manager that frames a window only once it is mapped (twm publishes no frame extents). Sizes
    # and places are the X server's: the frame (the form's parent window) and the form's client window. The
    # places and sizes over runs in one folder are one case; the closes, and the placement a larger screen
    # leaves, another, so that they run side by side.
    for program in twm xwininfo; do command -v $program >/dev/null ||
      { echo "run-case: $program fehlt"; [ "${QZ_REQUIRE_E2E:-}" = 1 ] && exit 1; exit 77; }; done
    # Every window at the place its program asks for, none waiting for a hand; the X server has fixed fonts only.
    printf '%s\n' RandomPlacement 'UsePPosition "on"' 'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' \
      'IconFont "fixed"' 'IconManagerFont "fixed"' >"$WORK/twmrc"
    twm -f "$WORK/twmrc" 2>"$WORK/twm.log" & TWM=$!; trap 'kill $TWM; rm -rf "$WORK"' EXIT
    managing() { xwininfo -root -children 2>>"$XLOG" | grep -q '^ *0x'; }
    within 10 managing || fail "twm does not start"
    # "x y width height" of a window: the corner outside its border, the size with the border.
    geometry() { xwininfo -id "$1" 2>>"$XLOG" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
      /Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 } END { print x, y, w + 2 * b, h + 2 * b }'; }
    parent() { xwininfo -tree -id "$1" 2>>"$XLOG" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
    framed() { [ "$(parent "$WIN")" != "$(xwininfo -root 2>>"$XLOG" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')" ]; }
    # The frame wraps the client as twm draws it: the client fills the frame's width and reaches its bottom.
    inside() { xwininfo -id "$1" 2>>"$XLOG" | awk '/Relative upper-left X/ { x = $4 } /Relative upper-left Y/ { y = $4 }
      /Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 } END { print x + w + 2 * b, y + h + 2 * b }'; }
    wrapped() { [ "$(inside "$WIN")" = "$(xwininfo -id "$(parent "$WIN")" 2>>"$XLOG" |
      awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')" ]; }
    # The frame's rectangle and the client's size.
    placed() { echo "$(geometry "$(parent "$WIN")") / $(geometry "$WIN" | cut -d' ' -f3-)"; }
    # The client reparented into its frame, the module has taken the frame (it answers F12 after it), and the
    # frame wraps the client; with $1 the form is placed so ("x y width height / client width height", a pattern).
    settled() { wrapped && case "$(placed)" in ${1:-*}) ;; *) false ;; esac; }
    opened() { within 30 framed || fail "the form is not framed"; settle
      within 10 settled "${1:-}" || fail "the form does not come to rest${1:+ at $1}: $(placed)"; }
    ended() { within 30 gone $HS || fail "$1: hostsim still runs"; within 30 gone "$MOD" || fail "$1: the module still runs"
      finish; [ $RC -eq 0 ] || fail "$1: hostsim $RC"
      expect_out "6067: 1, "; expect_out "6070: 1"; }
    # "UserMode.INI" as another screen or a damaged file leaves it: a placement of $1 x $2 at 0, 0.
    larger() { printf '[MODE]\r\n_TAVOCDLL.Width=%s\r\n_TAVOCDLL.Height=%s\r\n_TAVOCDLL.Left=0\r\n_TAVOCDLL.Top=0\r\n' \
      "$1" "$2" >"$WORK/bin/UserMode.INI"; }
    # The placement the module saved: "left top width height".
    stored() { for k in Left Top Width Height; do sed -n "s/^_TAVOCDLL\.$k=\(-*[0-9]*\).*/\1/p" "$WORK/bin/UserMode.INI"; done | xargs; }
    if [ "$CASE" = framed_place ]; then
    # Four runs in one program folder, each ended by Esc: the first with the described client area, each one
    # after it at the place and size of the one before.
    start auftrag-bad.txt --expect-nowrite; opened; FIRST=$(placed)
    case "$FIRST" in *" / 582 394") ;; *) fail "first run: $FIRST" ;; esac
    key "$WIN" Escape; ended "first run"
    # What the first run saved is what the user saw: the frame's rectangle.
    [ "$(stored)" = "${FIRST% / *}" ] || fail "the first run saved $(stored), the form was at $FIRST"
    for run in 2 3 4; do
      start auftrag-bad.txt --expect-nowrite; opened "$FIRST"
      key "$WIN" Escape; ended "run $run"
    done
    # Moved and sized through the window manager, as a drag leaves it: the next run opens there. Sized narrower
    # than the minimum tracking size (112 wide, frame included) by the window manager, it stops there.
    start auftrag-bad.txt --expect-nowrite; opened
    xdotool windowsize "$WIN" 20 10 2>>"$XLOG"; settle
    smallest() { case "$(placed)" in *" 112 33 / 108 10") wrapped ;; *) false ;; esac; }
    within 10 smallest || fail "sized to 20 x 10 by the window manager: $(placed)"
    xdotool windowmove "$WIN" 120 90 2>>"$XLOG"; xdotool windowsize "$WIN" 640 450 2>>"$XLOG"; settle
    sized() { case "$(placed)" in *" / 640 450") wrapped ;; *) false ;; esac; }
    within 10 sized || fail "not sized by the window manager: $(placed)"; MOVED=$(placed)
    key "$WIN" Escape; ended "moved"
    start auftrag-bad.txt --expect-nowrite; opened "$MOVED"
    key "$WIN" Escape; ended "after the move"
    # A damaged placement of 0 x 0 opens at the described client area; the save stores what the user saw.
    larger 0 0; start auftrag-bad.txt --expect-nowrite; opened "* / 582 394"; AT=$(placed)
    key "$WIN" Escape; ended "0 x 0"
    [ "$(stored)" = "${AT% / *}" ] || fail "0 x 0: saved $(stored), the form was at $AT"
    # twm started anew with a wider border while the form is shown frames it anew: the form, restored from
    # bounds, keeps its frame's rectangle (the client gives way), and the save stores that rectangle.
    start auftrag-bad.txt --expect-nowrite; opened; BEFORE=$(placed); OLDFRAME=$(parent "$WIN")
    kill $TWM; wait $TWM 2>/dev/null
    printf 'BorderWidth 6\n' >>"$WORK/twmrc"; twm -f "$WORK/twmrc" 2>>"$WORK/twm.log" & TWM=$!
    reframed() { [ "$(parent "$WIN")" != "$OLDFRAME" ] && framed; }
    within 10 reframed || fail "twm started anew does not frame the form"; settle
    within 10 settled "${BEFORE% / *} / *" || fail "framed anew: $(placed), was $BEFORE"
    [ "$(placed)" != "$BEFORE" ] || fail "framed anew with the same client: $(placed)"
    key "$WIN" Escape; ended "framed anew"
    [ "$(stored)" = "${BEFORE% / *}" ] || fail "framed anew: saved $(stored), the form was at ${BEFORE% / *}"
    elif [ "$CASE" != framed_close ]; then
    # Placements stored at or beyond the screen's edges (the ordinary 349, 315 of a 1280 x 1024 desktop; the
    # bottom right corner; as far off as an Integer goes; above and left of the screen), with the client size a
    # session without a window manager stores: the whole frame opens on the screen, the client size kept.
    set -- $(xdotool getdisplaygeometry); SW=$1 SH=$2
    for at in "349 315" "$((SW - 1)) $((SH - 1))" "40 2147483647" "2147483647 2147483647" "-50 -50"; do
      printf '[MODE]\r\n_TAVOCDLL.Width=582\r\n_TAVOCDLL.Height=394\r\n_TAVOCDLL.Left=%s\r\n_TAVOCDLL.Top=%s\r\n' $at \
        >"$WORK/bin/UserMode.INI"
      start auftrag-bad.txt --expect-nowrite; opened "* / 582 394"
      set -- $(placed)
      [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$SW" ] && [ $(($2 + $4)) -le "$SH" ] ||
        fail "stored at $at: the frame $(placed) reaches beyond the screen of $SW x $SH"
      key "$WIN" Escape; ended "stored at $at"
    done
    else
    # The desktop's close button while the browse notice is up changes nothing but bringing the notice forward:
    # the form is raised above the notice first (through the window manager); after the close the notice is in
    # front of the form, and its Enter ends the module.
    # The place of a window's frame among the root's children, top first; $1's frame lies above $2's.
    rank() { xwininfo -root -children 2>>"$XLOG" | awk '/^ *0x/ { print $1 }' | grep -nx "$(parent "$1")" | cut -d: -f1; }
    above() { [ "$(rank "$1")" -lt "$(rank "$2")" ] 2>/dev/null; }
    TITLE='Bäckerei'; start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3
    BOX=$(window 'estg') || fail "no browse notice"; within 30 framed || fail "the form is not framed"
    xdotool windowraise "$WIN" 2>>"$XLOG"; within 10 above "$WIN" "$BOX" || fail "the form does not come above the notice"
    "$QZ_CLOSEWINDOW" "$WIN" 2>>"$XLOG"; settle
    running "$MOD" || fail "the desktop's close ended the module during the notice"
    xdotool getwindowname "$BOX" >/dev/null 2>>"$XLOG" || fail "the desktop's close ended the notice"
    within 10 above "$BOX" "$WIN" || fail "the notice is not in front"
    key "$BOX" Return; ended "close during the notice"
    # The form destroyed by another program during the browse notice, and during the question of
    # "Merkliste löschen"; the desktop's close on the idle form.
    start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3; window 'estg' >/dev/null || fail "no browse notice"
    xdotool windowclose "$WIN" 2>>"$XLOG"; ended "destroyed during the notice"
    TITLE='Müller'; start auftrag-bad.txt --expect-nowrite
    eval "$(xdotool getwindowgeometry --shell "$WIN")"; click "$WIN" 70 $((HEIGHT - 20))
    window 'estg' >/dev/null || fail "no question"; xdotool windowclose "$WIN" 2>>"$XLOG"; ended "destroyed during the question"
    start auftrag-bad.txt --expect-nowrite; "$QZ_CLOSEWINDOW" "$WIN" 2>>"$XLOG"; ended "the desktop's close"
    # A placement left by a larger screen, in each of six runs: the form opens at the screen's size, frame
    # included, its corner at the screen's, and the save stores what the user saw.
    for run in 1 2 3 4 5 6; do
      larger 3000 2000; start auftrag-bad.txt --expect-nowrite; opened "0 0 1024 768 / *"
      key "$WIN" Escape; ended "3000 x 2000, run $run"
      [ "$(stored)" = "0 0 1024 768" ] || fail "3000 x 2000, run $run: saved $(stored)"
    done
    fi ;;
  alt)
    # The buttons' accelerators from the keyboard: Alt+A ("&Abbrechen") closes without writing back; Alt+Ü
    # ("&Übernehmen", the German keyboard's key) writes back as F3 does.
    start auftrag-bad.txt --expect-nowrite; click "$WIN" $TICKX $ROW1; key "$WIN" alt+a; finish
    [ $RC -eq 0 ] || fail "Alt+A $RC"; expect_out "Bereich unverändert"
    footer() { sed -n '/^RTFFOOT als Text:/,/^DATA/p' "$OUT"; }
    start auftrag-bad.txt --expect-write; click "$WIN" $TICKX $ROW1; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "F3 $RC"; BYF3=$(footer); [ -n "$BYF3" ] || fail "no footer written"
    # The tick is remembered: the second run starts with it. The German layout gives "Ü" a key of its own
    # (else xdotool would map it onto a spare key code and back, racing the module's reading of the map).
    setxkbmap de || fail "setxkbmap"
    start auftrag-bad.txt --expect-write; key "$WIN" alt+udiaeresis; finish
    [ $RC -eq 0 ] || fail "Alt+Ü $RC"; expect_out "ACTION=WRITE"
    [ "$(footer)" = "$BYF3" ] || fail "Alt+Ü wrote otherwise than F3: $(footer)" ;;
  sum)
    # A sum typed into the sum field: "." and a third decimal are refused, so 1.234,567 gives 1234,56 net.
    start auftrag-bad.txt --expect-write; click "$WIN" $SUMX $SUMY
    key "$WIN" End; for i in 1 2 3 4; do key "$WIN" BackSpace; done
    input "$WIN" '1.234,567'; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"
    expect_out "beträgt 1.469,13 €, und enthält 234,57 € Steuer." ;;
  compressed)
    TITLE='Schäfer'; start auftrag-heizung.txt --expect-write; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "DATA unchanged" ;;
  browse)
    export QZ_MESSAGE_LOG=$WORK/messages.txt
    TITLE='Bäckerei'; start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3
    BOX=$(window 'estg') || fail "no message box"; key "$BOX" Return; finish
    [ $RC -eq 0 ] || fail "hostsim $RC"; expect_out "Bereich unverändert"
    printf 'Zum Übernehmen muss der Auftrag im Bearbeitungsmodus sein.\nIhre Eingaben sind aber nicht verloren.\n' |
      cmp -s - "$QZ_MESSAGE_LOG" || fail "message: $(cat "$QZ_MESSAGE_LOG")"
    # Any key without Shift, Ctrl or Alt closes the notice, also the F3 that opened it, pressed again.
    start auftrag-ansicht.txt --expect-nowrite; key "$WIN" F3
    BOX=$(window 'estg') || fail "no message box"; key "$BOX" F3; finish
    [ $RC -eq 0 ] || fail "F3 on the notice: $RC"; expect_out "Bereich unverändert" ;;
  fullarea)
    # The area holds the written table when it is exactly 1,000,000 bytes long; one byte more is refused
    # with the module's message and leaves the area as it was. The first run measures how much the
    # write-back adds to the table sent (the area is kept until Enter on hostsim's input).
    HOSTSIM_INPUT=$WORK/enter; mkfifo "$HOSTSIM_INPUT"; exec 3<>"$HOSTSIM_INPUT"
    kept() { grep -q "bleibt bis Enter" "$OUT"; }
    written() { within 30 kept || return 1
      area=$(sed -n 's/^Bereich: \([^ ]*\) .*/\1/p' "$OUT"); tr -d '\000' <"/dev/shm/$area" | wc -c; echo >&3; }
    start auftrag-bad.txt --oversize 990000 --expect-write --keep-area; key "$WIN" F3
    SIZE=$(written) || fail "the area was not kept"; GROWTH=$((SIZE - 990000)); finish; [ $RC -eq 0 ] || fail "measuring run $RC"
    start auftrag-bad.txt --oversize $((1000000 - GROWTH)) --expect-write --keep-area; key "$WIN" F3
    SIZE=$(written) || fail "the area was not kept"; finish; [ $RC -eq 0 ] || fail "full area $RC"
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
    AREA=$(sed -n 's/^Bereich: \([^ ]*\) .*/\1/p' "$OUT"); exec 4<"/dev/shm/$AREA"  # kept past the last holder
    rm "$WORK/bin/pipesrv.exe"; kill -KILL $HS $(pgrep -f "^$WORK/bin/pipesrv.exe"); wait $HS 2>/dev/null
    nopipeserver() { ! pgrep -f "^$WORK/bin/pipesrv.exe" >/dev/null; }
    within 30 nopipeserver || fail "the pipe server still runs"
    # The module may be busy with the vanished host for a while: the click and F3 are not settled, its end is
    # waited for.
    xdotool mousemove --window "$WIN" $TICKX $ROW1 click 1 key --window "$WIN" F3 keyup F3 2>>"$XLOG"
    within 30 gone "$MOD" || { kill -KILL "$MOD"; fail "module still running"; }
    grep -q 'Sanitizer\|runtime error' "$OUT" && fail "sanitizer report"
    tr -d '\000' <&4 | grep -q '"ACTION",,"WRITE"' || fail "not written" ;;
  nohost)
    rm "$WORK/bin/pipesrv.exe"
    # The user's template stays as it was: a run without host never loads it.
    printf '%s' "$TEN" >"$WORK/bin/_TAVOCDLL.RTF"
    QZ_SCREENSHOT=$WORK/shot.png "$WORK/bin/calc35a" >"$OUT" 2>&1 & P=$!
    WIN=$(window '^§ 35a$') || fail "no form window"; MOD=$P; settle; key "$WIN" Escape; wait $P || fail "exit $?"
    [ -s "$WORK/shot.png" ] || fail "no screenshot"; [ ! -e "$WORK/bin/_TAVOCDLL.HS" ] || fail "list written"
    [ "$(cat "$WORK/bin/_TAVOCDLL.RTF")" = "$TEN" ] || fail "template overwritten" ;;
  grip)
    # A drag from the size grip in the bottom-right corner (Panel4's) enlarges the window.
    rm "$WORK/bin/pipesrv.exe"
    "$WORK/bin/calc35a" >"$OUT" 2>&1 & P=$!
    WIN=$(window '^§ 35a$') || fail "no form window"; MOD=$P; settle
    eval "$(xdotool getwindowgeometry --shell "$WIN")"; W0=$WIDTH H0=$HEIGHT
    xdotool mousemove --window "$WIN" $((W0 - 5)) $((H0 - 5)) mousedown 1; sleep 0.3
    for d in 10 20 40 60; do xdotool mousemove --window "$WIN" $((W0 - 5 + d)) $((H0 - 5 + d / 2)); sleep 0.2; done
    xdotool mouseup 1; settle
    grown() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; [ "$WIDTH" -ge $((W0 + 50)) ] && [ "$HEIGHT" -ge $((H0 + 20)) ]; }
    within 10 grown || fail "size ${W0}x$H0 -> ${WIDTH}x$HEIGHT"
    # Dragged far past the window's top-left corner, it stops at the minimum tracking size (112 x 27).
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    xdotool mousemove --window "$WIN" $((WIDTH - 5)) $((HEIGHT - 5)) mousedown 1; sleep 0.3
    for d in 100 300 600 1000; do xdotool mousemove --window "$WIN" $((WIDTH - 5 - d)) $((HEIGHT - 5 - d)); sleep 0.2; done
    xdotool mouseup 1; settle
    smallest() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; [ "$WIDTH" = 112 ] && [ "$HEIGHT" = 27 ]; }
    within 10 smallest || fail "shrunk by the grip to ${WIDTH}x$HEIGHT, not 112x27"
    key "$WIN" Escape; wait $P || fail "exit $?" ;;
  install)
    mkdir -p "$WORK/host/CalcIni"; cp "$WORK/bin/calc35a" "$WORK/host/CalcIni/"
    printf '[ASHEMA]\r\nVALUE=blau\r\n' >"$WORK/host/SHEMA.INI"; echo scheme >"$WORK/host/COLORSHEMA_Blau.DAT"
    "$WORK/host/CalcIni/calc35a" INSTALL >"$OUT" 2>&1 || fail "exit $?"
    cmp -s "$WORK/host/COLORSHEMA_Blau.DAT" "$WORK/host/CalcIni/calc35a.SKM" || fail "scheme not copied" ;;
  systemerror)
    # A documents folder too long to be had: the module shows the system error in a message box (its text
    # copied by Ctrl+C) and ends with 1; without a display the text goes to stderr.
    export QZ_COMMON_DOCUMENTS=$WORK/$(printf '%0300d' 0)
    SHOWN=$(printf 'Systemfehler:\r\nFalscher Parameter')
    "$WORK/bin/calc35a" >"$OUT" 2>&1 & P=$!
    # The box comes before the form's message loop, so nothing answers F12: Ctrl+C is pressed until the
    # clipboard holds the box's text.
    box() { found=$(xdotool search --onlyvisible --pid $P 2>>"$XLOG" | head -1); [ -n "$found" ] && echo "$found"; }
    copied() { key "$BOX" ctrl+c; xclip -o -selection clipboard >"$WORK/box.txt" 2>>"$XLOG" && grep -qF "$SHOWN" "$WORK/box.txt"; }
    BOX=$(within 30 box) || fail "no message box"
    within 30 copied || fail "box text: $(cat "$WORK/box.txt")"
    key "$BOX" Return; wait $P; RC=$?; [ $RC -eq 1 ] || fail "exit $RC"
    DISPLAY= "$WORK/bin/calc35a" >"$OUT" 2>&1; RC=$?; [ $RC -eq 1 ] || fail "without display: exit $RC"
    [ "$(cat "$OUT")" = "$(printf 'Systemfehler:\r\nFalscher Parameter')" ] || fail "stderr: $(cat "$OUT")" ;;
  foreignhost)
    # A host in plain C without the project's code: it makes the area with shm_open and no lock, answers
    # 6065 over the pipe, reads the written table back once the module ended and removes the area itself.
    "$QZ_FOREIGNHOST" "$WORK/bin/calc35a" "$(dirname "$0")/../foreignhost/auftrag-bad.table" "QzForeign-$$" >"$OUT" 2>&1 &
    HS=$!; WIN=$(window "$TITLE") || fail "no form window"; module; settle; key "$WIN" F3; finish
    [ $RC -eq 0 ] || fail "foreignhost $RC"; expect_out "written back"; cat "$OUT" ;;
  scrollexits_bars|scrollexits_sum25|scrollexits_sum150|scrollexits_refused|announced|announced_ends)
    # The exits after one click on the scroll bar (the arrow, the track, the thumb), on
    # tests/e2e/auftrag-ausgaenge.txt with lines 1 to 4 (600,00 / 400,00 / 540,00 / 900,00) remembered ticked at
    # 0 % and lines 5 to 8 (10,00 each) unticked: the typed text waits while the grid holds the focus, and the
    # exit that follows commits it, "25" counting a quarter of its line at once, "150" refused with the old value
    # back. A row names what it checks, what is expected and what was got; the sum field is read by the
    # clipboard after a click into it (itself an exit). The template holds only [§ 35a Summe Netto], so the
    # written amount is the sum field's value. Each case is one run of the module.
    TITLE='Braun'; LIST=$WORK/bin/_TAVOCDLL.HS; FAILED=0; setxkbmap de || fail "setxkbmap"
    KEYS=$(digests 'Zimmerer-Arbeitsstunde L-ZIM
Dachdecker-Arbeitsstunde L-DAC
Spengler-Arbeitsstunde L-SPE
Gerüst M-GER
Dachlatte 4 m M-D01
Dachlatte 5 m M-D02
Konterlatte 4 m M-D03
Konterlatte 5 m M-D04')
    ARTICLEX=100 CALCX=40 BARX=566 ARROWY=276 TRACKY=240 THUMBY=96
    y() { echo $((ROW1 + 22 * ($1 - 1))); }
    report() { r=PASS; [ "$2" = "$3" ] || { r=FAIL; FAILED=1; }; printf '%-52s %-20s %-20s %s\n' "$1" "$2" "$3" $r; }
    run() { n=0; echo "$KEYS" | while read -r k; do n=$((n + 1)); printf '"%s","0","%s",\r\n' "$k" $((n <= 4)); done >"$LIST"
      printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Tahoma;}}\f0 S=[\'"'"'a7 35a Summe Netto]\par}' >"$WORK/bin/_TAVOCDLL.RTF"
      start ../tests/e2e/auftrag-ausgaenge.txt "$@" --timeout 120; }
    # Percentage and tick remembered for line $1.
    state() { k=$(echo "$KEYS" | sed -n "$1p"); grep -F "\"$k\"" "$LIST" | cut -d'"' -f4,6 | tr '"' /; }
    edit() { click "$WIN" $PERCENTX "$(y "$1")"; input "$WIN" "$2"; }
    # The thumb is dragged with the pace of a hand; the other parts are clicked.
    bar() { case $1 in
        arrow) click "$WIN" $BARX $ARROWY ;;
        track) click "$WIN" $BARX $TRACKY ;;
        thumb) xdotool mousemove --window "$WIN" $BARX $THUMBY mousedown 1 sleep 0.2 mousemove --window "$WIN" $BARX 180 \
                 sleep 0.2 mouseup 1 2>>"$XLOG"; settle ;;
      esac; }
    settings() { click "$WIN" $SETTINGSX $TABY; click "$WIN" $CALCX $TABY; }
    # Back to the top of the list without an edit: a click on an article cell, then Ctrl+Home.
    top() { click "$WIN" $ARTICLEX $ROW1; key "$WIN" ctrl+Home; }
    sumfield() { click "$WIN" $SUMX $SUMY; key "$WIN" End; key "$WIN" shift+Home; }
    shown() { sumfield; key "$WIN" ctrl+c; settle; xclip -o -selection clipboard 2>>"$XLOG"; }
    # Whether the form is still open once the module has handled every key before.
    open() { settle; running "$MOD" && echo open || echo closed; }
    ended() { within 20 gone "$MOD" || key "$WIN" Escape; finish
      grep -q 'Sanitizer\|runtime error' "$OUT" && fail "sanitizer report"; }
    writtenback() { sed -n 's/^  S=//p' "$OUT" | head -1; }
    # The bells are counted by bellcount ($QZ_BELLCOUNT), an X client the server tells of every bell it rings.
    listen() { BELLS=$WORK/bells; "$QZ_BELLCOUNT" "$BELLS" 2>>"$XLOG" & BC=$!; trap 'kill $BC; rm -rf "$WORK"' EXIT
      listening() { [ -e "$BELLS" ]; }; within 10 listening || fail "bellcount does not listen"; }
    bells() { wc -l <"$BELLS"; }

    echo "exit after a scroll-bar click, typed                expected             got"
    case "$CASE" in
      scrollexits_bars)
        run --expect-write
        edit 1 25; bar arrow; report "arrow, 25, a click into Summe" 1990,00 "$(shown)"; top
        edit 2 150; bar arrow; report "arrow, 150, a click into Summe" 1990,00 "$(shown)"; top
        edit 3 25; bar arrow; settings; report 'arrow, 25, the tab "Einstellungen"' 1585,00 "$(shown)"; top
        edit 4 150; bar arrow; settings; report 'arrow, 150, the tab "Einstellungen"' 1585,00 "$(shown)"; top
        edit 2 25; bar thumb; report "thumb, 25, a click into Summe" 1285,00 "$(shown)"; top
        edit 4 25; bar track; report "track, 25, a click into Summe" 610,00 "$(shown)"
        key "$WIN" F3; ended
        report "  written back" 610,00 "$(writtenback)"
        report "  remembered lines 1 to 4" "25/1 25/1 25/1 25/1" "$(for n in 1 2 3 4; do state $n; done | xargs)" ;;
      scrollexits_sum25|scrollexits_sum150)
        typed=${CASE#scrollexits_sum}
        run --expect-write
        edit 1 "$typed"; bar arrow; sumfield; input "$WIN" 500; key "$WIN" F3; ended
        report "arrow, $typed, a sum typed by hand, F3" 500,00 "$(writtenback)"
        report "  remembered line 1" "$([ "$typed" = 25 ] && echo 25/1 || echo 0/1)" "$(state 1)" ;;
      scrollexits_refused)
        # A sum the field cannot read, or one longer than it holds exactly, is refused by F3: the old text back,
        # the form open, nothing written.
        run --expect-nowrite
        for typed in 1E3 - 12345678901234567; do
          sumfield; input "$WIN" "$typed"; key "$WIN" F3
          report "a sum typed by hand, $typed, F3" "open 2440,00" "$(open) $(shown)"
        done
        key "$WIN" Escape; ended; expect_out "Bereich unverändert" ;;
      announced)
        listen
        rang() { [ "$(bells)" -gt "$1" ]; }
        # "150" typed, then $2: one bell (waited for, then everything the module did since is heard).
        rung() { b=$(bells); edit "$1" 150; eval "$2"; within 5 rang "$b"; settle
          report "150, $3: bells" 1 $(($(bells) - b)); }
        wheel() { xdotool mousemove --window "$WIN" 330 $ROW4 click 5 2>>"$XLOG"; settle; }
        run --expect-write
        # A stored percentage is counted whatever key ends its edit after the bar's arrow.
        edit 1 25; bar arrow; key "$WIN" Home; report "arrow, 25, Home: Summe" 1990,00 "$(shown)"; top
        edit 2 25; bar arrow; key "$WIN" Left; report "arrow, 25, Left onto the price: Summe" 1690,00 "$(shown)"; top
        edit 3 25; bar arrow; key "$WIN" Right; report "arrow, 25, Right onto the tick: Summe" 1285,00 "$(shown)"; top
        # A key for the open edit reaches it while its cell is out of view (lines 5 to 7, read from the list).
        edit 5 2; bar track; input "$WIN" 5; top
        edit 6 2; bar thumb; input "$WIN" 5; top
        printf 15 | xclip -selection clipboard >/dev/null 2>>"$XLOG"; edit 7 ''; bar track; key "$WIN" ctrl+v; top
        # Every refusal is heard, within the grid too; F3 leaves the form open.
        rung 1 'key "$WIN" Return' Enter
        rung 2 wheel "the wheel"
        rung 3 'click "$WIN" $PERCENTX "$(y 6)"' "a click on another percent cell"
        rung 4 'key "$WIN" F3' F3
        # Select all and undo reach the open edit after the bar's arrow as they do in its editor: 7 replaces
        # the selected 25 (7 % of 900,00 on line 4), and the undo leaves 2 of the typed 25 (2 %).
        edit 4 25; bar arrow; key "$WIN" ctrl+a; input "$WIN" 7; report "arrow, 25, Ctrl+A, 7: Summe" 448,00 "$(shown)"; top
        edit 4 25; bar arrow; key "$WIN" ctrl+z; report "arrow, 25, Ctrl+Z: Summe" 403,00 "$(shown)"; top
        # Ctrl+Enter acts as Enter, its line feed heard nowhere: one bell for a refused text, none for 25.
        rung 4 'key "$WIN" ctrl+Return' Ctrl+Enter
        top; b=$(bells); edit 4 25; key "$WIN" ctrl+Return; report "25, Ctrl+Enter: Summe" 610,00 "$(shown)"
        report "25, Ctrl+Enter: bells" 0 $(($(bells) - b)); top
        # Keys pressed together after the bar's arrow reach the open edit in the order pressed: 5 then Enter
        # stores 25; 2 then Shift+Insert (the clipboard holding 5) gives 25 too, the paste after the 2.
        edit 4 2; bar arrow; xdotool key --delay 0 5 Return 2>>"$XLOG"; settle
        report "arrow, 2, then 5 and Enter at once: Summe" 610,00 "$(shown)"; top
        printf 5 | xclip -selection clipboard >/dev/null 2>>"$XLOG"; edit 4 ''; bar arrow
        xdotool key --delay 0 2 shift+Insert 2>>"$XLOG"; settle
        report "arrow, 2 and Shift+Insert at once: Summe" 610,00 "$(shown)"; top
        # A sum typed by hand after a percentage stored by Home is what F3 writes.
        edit 4 25; bar arrow; key "$WIN" Home; sumfield; input "$WIN" 500; key "$WIN" F3
        # (here the main window closed by another program, once the module ends on it)
        ended
        report "  written back" 500,00 "$(writtenback)"
        report "  remembered lines 1 to 8" "25/1 25/1 25/1 25/1 25/0 25/0 15/0 0/0" \
          "$(for n in 1 2 3 4 5 6 7 8; do state $n; done | xargs)"
        report "  bells in all" 5 "$(bells)" ;;
      announced_ends)
        # A refused "150" ends with one bell and the old value back, so one F3 then takes the statement over
        # (lines 1 to 4 at 0 %): Ctrl+End after the bar's arrow, and Ctrl+Enter, which acts as Enter.
        listen; f3() { key "$WIN" F3; within 10 gone "$MOD" && echo closed || echo open; }
        run --expect-write; edit 2 150; bar arrow; key "$WIN" ctrl+End; form=$(f3); ended
        report "150, arrow, Ctrl+End, one F3: bells, the form" "1 closed" "$(bells) $form"
        report "  written back" 2.440,00 "$(writtenback)"
        run --expect-write; edit 2 150; key "$WIN" ctrl+Return; form=$(f3); ended
        report "150, Ctrl+Enter, one F3: bells, the form" "2 closed" "$(bells) $form"
        report "  written back" 2.440,00 "$(writtenback)" ;;
    esac
    [ $FAILED = 0 ] || fail "rows failed" ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac
echo "PASS $CASE"
