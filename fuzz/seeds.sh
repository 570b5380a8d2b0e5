#!/usr/bin/env bash
# Seeds for the harnesses from the project's own files: seeds.sh BUILD OUT
# fills OUT/<harness>/ from the sources and from what the ordinary build in
# BUILD compiled (message, help and knowledge-base files).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
for h in kbs sag val msg msgsrc hlp hlpsrc item expr keys program web; do mkdir -p "$out/$h"; done

cp "$build/DEMO.KBS" "$out/kbs/demo"
[ -f "$build/it/ITALIANO.KBS" ] && cp "$build/it/ITALIANO.KBS" "$out/kbs/italiano"
cp "$src/examples/DEMO.SAG" "$out/sag/demo"
cp "$src/examples/ITALIANO.SAG" "$out/sag/italiano"
cp "$build/SAGRINO.MSG" "$out/msg/english"
[ -f "$build/it/SAGRINO.MSG" ] && cp "$build/it/SAGRINO.MSG" "$out/msg/italian"
cp "$src/messages/english.txt" "$out/msgsrc/english"
cp "$src/messages/italian.txt" "$out/msgsrc/italian"
# The help harness reads keys from the file's tail: none here.
{ cat "$build/SAGRINO.HLP"; printf '\0'; } > "$out/hlp/english"
cp "$src/help/english.txt" "$out/hlpsrc/english"
cp "$src/help/italian.txt" "$out/hlpsrc/italian"

# Each item of the examples, and each expression operand in them.
python3 - "$src" "$out" <<'PY'
import re, sys
src, out = sys.argv[1], sys.argv[2]
headers = ("DEFINE", "QUESTION", "DISPLAY", "EXPLANATION", "DEFINISCI", "DOMANDA",
           "VISUALIZZA", "SPIEGAZIONE")
exprs = set()
for name in ("DEMO.SAG", "ITALIANO.SAG"):
    text = open(f"{src}/examples/{name}", encoding="cp437").read().replace("\r\n", "\n")
    items, cur = [], []
    for line in text.split("\n"):
        if line.strip().upper().startswith(headers) and cur:
            items.append(cur)
            cur = []
        cur.append(line)
        m = re.match(r"\s*(?:IF|ELSE IF|TEST|NOT TEST|OR TEST|OR NOT TEST|VALUE|WEIGHT|"
                     r"DEFAULT|VALIDATE|FILTER|EVALUATE|PRINT|LET)\s+(\S+)\s*$", line)
        if m:
            exprs.add(m.group(1))
    items.append(cur)
    for i, item in enumerate(items):
        with open(f"{out}/item/{name[:-4].lower()}-{i:02d}", "w", encoding="cp437") as f:
            f.write("\n".join(l for l in item if l.strip()))
for i, e in enumerate(sorted(exprs) + ["1+2*3", "sqrt(2)", "min(1,max(2,3))", "-(-1)^2",
                                        "1e308*1e308", "'x++'y", "round(1.25,1)"]):
    open(f"{out}/expr/{i:02d}", "w").write(e)
PY

printf '%s' 'plant{Enter}{Enter}y{Enter}3{Enter}n{Enter}{Enter}{Esc}' > "$out/keys/consult"
printf '%s' '{F3}fw{Enter}{{x}{#0,72}{#127}é{Shift-F1}{Ctrl-Y}' > "$out/keys/names"

# A values file of a consultation of the demo, saved by the program.
work=$(mktemp -d)
cp "$build/DEMO.KBS" "$work/"
printf '%s' 'plant{Enter}{Enter}y{Enter}3{Enter}n{Enter}{Enter}{Esc}n{Enter}{F3}cs{Ctrl-Y}SEED{Enter}' \
  > "$work/keys"
(cd "$work" && "$build/sagrino" --play=keys DEMO >/dev/null 2>&1) || true
[ -f "$work/SEED.VAL" ] && cp "$work/SEED.VAL" "$out/val/demo"
rm -rf "$work"
# The whole-program harness maps each byte to a key; any bytes will do.
printf 'plant\n\n' > "$out/program/a"
# A web session: raw key messages (kind 7: length, then the message) that
# consult the demo, save the values for download, load them back and send
# the file offered (kind 6), then a cancel and an upload of other bytes.
python3 - "$out/web" <<'PY'
import sys
out = sys.argv[1]
F3, Esc, Enter, CtrlZ = "\0\x3d", "\x1b", "\r", "\x1a"
def raw(m):
    b = m.encode("latin-1")
    return bytes([7, len(b)]) + b
steps = ["Kplant" + Enter + Enter, "Ky" + Enter + "3" + Enter, "Kn" + Enter + Enter + Esc,
         "Ky" + Enter, "K" + F3 + "cs", "K" + Esc + CtrlZ + F3 + "cl"]
seed = b"".join(raw(s) for s in steps) + bytes([6 + 16, 0, 0])
open(f"{out}/consult-save-load", "wb").write(seed)
again = b"".join(raw(s) for s in steps[:4] + [steps[5]]) + bytes([6, 0, 0])
again += raw("K" + F3 + "cl") + bytes([5, 4]) + b"VAL!"
open(f"{out}/load-cancel-other", "wb").write(again)
PY
