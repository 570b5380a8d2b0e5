#!/usr/bin/env bash
# The installed program: `cmake --install` into a scratch root (DESTDIR); run
# from another directory, headless, it finds its message, help and example
# files in share/sagrino, in English and in Italian, and shows the same screens
# as the program in the build directory. The Debian package declares the
# libraries it needs and holds a program that works the same way.
#   install.sh BUILD_DIR CMAKE CPACK
set -euo pipefail
build=$(readlink -f "$1")
cmake=$2
cpack=$3
export LC_ALL=C
unset LC_MESSAGES LANG
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
usr="$work/root/usr"
share="$usr/share/sagrino"
for f in sagrino sagrino-convert sagmsg saghelp sagrino-keys; do
  [ -x "$usr/bin/$f" ] || fail "bin/$f not installed"
done
for f in SAGRINO.MSG SAGRINO.HLP it/SAGRINO.MSG it/SAGRINO.HLP examples/DEMO.SAG \
         examples/DEMO.KBS examples/ITALIANO.SAG examples/ITALIANO.KBS \
         messages/english.txt help/english.txt; do
  [ -f "$share/$f" ] || fail "share/sagrino/$f not installed"
done
for page in man1/sagrino.1 man1/sagrino-convert.1 man1/sagmsg.1 man1/saghelp.1 man5/sagrino.5; do
  [ -f "$usr/share/man/$page" ] || fail "share/man/$page not installed"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$usr/share/man/$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
  fi
done
[ -f "$usr/share/doc/sagrino/language.md" ] || fail "the manual is not installed"

# Runs the program of prefix $1 in a fresh directory on the keys $2 with the
# arguments that follow; the screen is left in $work/screen.
run() {
  local bin=$1 keys=$2
  shift 2
  rm -rf "$work/elsewhere" && mkdir "$work/elsewhere"
  cp "$share/examples/DEMO.KBS" "$share/examples/ITALIANO.KBS" "$work/elsewhere/"
  printf '%s' "$keys" > "$work/keys"
  (cd "$work/elsewhere" && "$bin" --play="$work/keys" --screen="$work/screen" "$@") \
    >"$work/out" 2>&1 || fail "$bin $* ended with status $?: $(cat "$work/out")"
}
# The same keys on the program of the build directory ($1: build or build/it).
want() {
  local dir=$1 keys=$2
  shift 2
  rm -rf "$work/beside" && mkdir "$work/beside"
  cp "$share/examples/DEMO.KBS" "$share/examples/ITALIANO.KBS" "$work/beside/"
  printf '%s' "$keys" > "$work/keys"
  (cd "$work/beside" && "$dir/sagrino" --play="$work/keys" --screen="$work/want" "$@") \
    >/dev/null 2>&1 || true
}
same() {
  cmp -s "$work/want" "$work/screen" ||
    fail "$1: the installed program shows another screen:$(diff "$work/want" "$work/screen")"
}

consult='plant{Enter}{Right}{Enter}'
help='{F1}'
run "$usr/bin/sagrino" "$consult" DEMO
want "$build" "$consult" DEMO
same "a consultation of the demo"
grep -q "Which way does the window" "$work/screen" || fail "no question on the screen"
run "$usr/bin/sagrino" "$help"
want "$build" "$help"
same "the help"
grep -q "SAGRINO help" "$work/screen" || fail "no help page: $(cat "$work/screen")"

# Italian by the option and by the locale, the same as the Italian copy.
if [ -f "$build/it/sagrino" ]; then
  for keys in "$consult" "$help"; do
    want "$build/it" "$keys" ITALIANO
    run "$usr/bin/sagrino" "$keys" --lang=it ITALIANO
    same "--lang=it, keys $keys"
    LC_ALL= LANG=it_IT.UTF-8 run "$usr/bin/sagrino" "$keys" ITALIANO
    same "LANG=it_IT.UTF-8, keys $keys"
  done
  cp "$work/screen" "$work/italian-help"
  run "$usr/bin/sagrino" "$help" --lang=en
  cmp -s "$work/screen" "$work/italian-help" && fail "the Italian help is the English one"
  # LC_ALL comes before LANG.
  want "$build" "$help"
  LC_ALL=C LANG=it_IT.UTF-8 run "$usr/bin/sagrino" "$help"
  same "LC_ALL=C with LANG=it_IT.UTF-8"
fi

# The converter finds its message file too, in either language.
(cd "$work/elsewhere" && "$usr/bin/sagrino-convert" "$share/examples/DEMO.SAG" demo.kbs) ||
  fail "the installed converter cannot compile the demo"
(cd "$work/elsewhere" &&
  "$usr/bin/sagrino-convert" --lang=it "$share/examples/ITALIANO.SAG" italiano.kbs) ||
  fail "the installed converter cannot compile the Italian example"

# The Debian package.
if command -v dpkg-deb >/dev/null && [ -f "$build/CPackConfig.cmake" ]; then
  (cd "$work" && "$cpack" -G DEB -B "$work/package" --config "$build/CPackConfig.cmake") \
    >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/package/*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libstdc++6 libncursesw6; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
  done
  dpkg-deb -x "$deb" "$work/unpacked"
  for f in usr/bin/sagrino usr/share/sagrino/SAGRINO.MSG usr/share/sagrino/it/SAGRINO.MSG \
           usr/share/man/man5/sagrino.5; do
    [ -e "$work/unpacked/$f" ] || fail "the package has no $f"
  done
  run "$work/unpacked/usr/bin/sagrino" "$consult" DEMO
  want "$build" "$consult" DEMO
  same "the packaged program"
fi
echo "PASS"
