#!/usr/bin/env bash
# The whole job from the command line, as a user types it without a display: the list
# file of a folder in each format, the exit status 0 only on success, German messages.
# Usage: batch_export.sh SPURFIX
set -euo pipefail
spurfix=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/CD/Pop/Live" "$work/CD/Rock" "$work/CD/Leer"
touch "$work/CD/Pop/Live/03_Hit.mp3" "$work/CD/Rock/01 - Intro.mp3" \
    "$work/CD/Rock/02 - Song.MP3" "$work/CD/Rock/cover.jpg"

# A text list with the wizard's defaults; nothing on standard error, which is no terminal.
"$spurfix" --ausgabe "$work/liste.txt" "$work/CD" 2>"$work/errors" || fail "exit $?"
[ ! -s "$work/errors" ] || fail "standard error: $(cat "$work/errors")"
expected=$(printf '[Live]\r\n001 - Hit\r\n[Rock]\r\n002 - Intro\r\n003 - Song\r\n')
[ "$(cat "$work/liste.txt")" = "$expected" ] || fail "list: $(od -c "$work/liste.txt" | head)"

# A playlist by the file's extension, a CD insert by --format.
"$spurfix" -o "$work/liste.m3u" "$work/CD" || fail "playlist: exit $?"
grep -q '^#EXTINF:-1,002 - Intro' "$work/liste.m3u" || fail "playlist: $(cat "$work/liste.m3u")"
"$spurfix" --format pdf --ausgabe "$work/einleger" "$work/CD" || fail "insert: exit $?"
[ "$(head -c 5 "$work/einleger")" = "%PDF-" ] || fail "no PDF"

# The player's order: a folder's own songs before its sub-folders.
mkdir -p "$work/Best of/Bonus"
touch "$work/Best of/01 Intro.mp3" "$work/Best of/Bonus/01 Demo.mp3" "$work/Best of/Zugabe.mp3"
"$spurfix" --reihenfolge ordner --ausgabe "$work/ordner.txt" "$work/Best of" || fail "order: exit $?"
expected=$(printf '001 - Intro\r\n002 - Zugabe\r\n[Bonus]\r\n003 - Demo\r\n')
[ "$(cat "$work/ordner.txt")" = "$expected" ] || fail "order: $(od -c "$work/ordner.txt" | head)"

# Failures: a folder that cannot be read, a target that cannot be written, wrong options.
status=0
"$spurfix" --ausgabe "$work/x.txt" "$work/gibt-es-nicht" 2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "missing folder: exit $status"
grep -q "Dieses Verzeichnis konnte nicht gelesen werden" "$work/errors" || fail "$(cat "$work/errors")"
[ ! -e "$work/x.txt" ] || fail "a list of a missing folder"
status=0
"$spurfix" --ausgabe "$work/fehlt/x.txt" "$work/CD" 2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "missing target folder: exit $status"
grep -qx "„$work/fehlt/x.txt“ kann nicht geschrieben werden: Den Ordner „$work/fehlt“ gibt es nicht." "$work/errors" ||
    fail "$(cat "$work/errors")"
status=0
"$spurfix" --format doc --ausgabe "$work/x.doc" "$work/CD" 2>"$work/errors" || status=$?
[ "$status" = 2 ] || fail "unknown format: exit $status"
grep -q "Unbekannte Art der Liste: doc" "$work/errors" || fail "$(cat "$work/errors")"
status=0
"$spurfix" --ausgabe "$work/x.txt" 2>"$work/errors" || status=$?
[ "$status" = 2 ] || fail "no folder: exit $status"

# The image by its suffix, the numbered copy into a new folder, flat; each as the
# window writes it (the table test compares them byte for byte).
"$spurfix" --ausgabe "$work/cd.iso" "$work/CD" || fail "image: exit $?"
xorriso -indev "$work/cd.iso" -find / -type f 2>/dev/null | grep -q "/001 Hit.mp3" ||
    fail "image: $(xorriso -indev "$work/cd.iso" -find / 2>&1)"
"$spurfix" --format kopie --anordnung flach --ausgabe "$work/Stick" "$work/CD" || fail "copy: exit $?"
[ "$(cd "$work/Stick" && ls | tr '\n' '|')" = "001 Hit.mp3|002 Intro.mp3|003 Song.mp3|" ] ||
    fail "copy: $(ls -R "$work/Stick")"

# A copy into a new folder named relative to the current one: one folder per folder of
# the source, named by its number and its own name.
(cd "$work" && "$spurfix" --format kopie --ausgabe Relativ CD) || fail "relative copy: exit $?"
[ "$(cd "$work/Relativ" && find . -type f | sort | tr '\n' '|')" = \
    "./01 Live/001 Hit.mp3|./02 Rock/002 Intro.mp3|./02 Rock/003 Song.mp3|" ] ||
    fail "relative copy: $(ls -R "$work/Relativ")"

# The list's options: per folder, no headings, every file; the hint line says that the
# numbers repeat.
"$spurfix" --zaehlung verzeichnis --ueberschriften aus --dateien alle \
    --ausgabe "$work/optionen.txt" "$work/CD" 2>"$work/errors" || fail "options: exit $?"
expected=$(printf '001 - Hit\r\n001 - Intro\r\n002 - Song\r\n003 - cover\r\n')
[ "$(cat "$work/optionen.txt")" = "$expected" ] || fail "options: $(od -c "$work/optionen.txt" | head)"
grep -qx "Hinweis: Ohne Überschriften wiederholen sich die Nummern; auf Papier ist nicht zu sehen, welches Lied gemeint ist." \
    "$work/errors" || fail "options: $(cat "$work/errors")"

# A suffix that names no output is refused, and nothing is written; so is a value that
# an option does not know, and a layout for a list.
for wrong in "--ausgabe $work/x.iso9660" "--sortieren vielleicht --ausgabe $work/x.txt" \
    "--anordnung flach --ausgabe $work/x.txt"; do
    status=0
    # shellcheck disable=SC2086
    "$spurfix" $wrong "$work/CD" 2>"$work/errors" || status=$?
    [ "$status" = 2 ] || fail "$wrong: exit $status"
    [ -s "$work/errors" ] || fail "$wrong: no message"
done
[ ! -e "$work/x.iso9660" ] && [ ! -e "$work/x.txt" ] || fail "a refused call wrote a file"
grep -q "nennt keine Art der Ausgabe" <("$spurfix" --ausgabe "$work/x.iso9660" "$work/CD" 2>&1) ||
    fail "no word on the suffix"

# The check: a song each line with its reasons, exit 1 with findings, 0 without, 2 for
# options that do not go with it; the copy for older players leaves the FLAC off.
mkdir -p "$work/Mac"
ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a flac "$work/Mac/a.flac"
mv "$work/Mac/a.flac" "$work/Mac/01 Flac.mp3"
ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a libmp3lame \
    -id3v2_version 3 "$work/Mac/02 Gut.mp3"
status=0
"$spurfix" --pruefen "$work/Mac" >"$work/befund" 2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "check: exit $status"
[ "$(cat "$work/befund")" = "$work/Mac/01 Flac.mp3: Keine MP3-Datei: Sie enthält FLAC; manche Spieler geben nur Rauschen wieder." ] ||
    fail "check: $(cat "$work/befund")"
grep -qx "2 Lieder geprüft, 1 mit Befund." "$work/errors" || fail "check: $(cat "$work/errors")"
"$spurfix" --ausgabe "$work/alt" --format kopie --aufbereiten "$work/Mac" 2>"$work/errors" ||
    fail "copy for older players: exit $?"
[ "$(cd "$work/alt" && find . -type f)" = "./002 Gut.mp3" ] || fail "copy: $(ls -R "$work/alt")"
[ "$(head -c 4 "$work/alt/002 Gut.mp3" | od -An -c | tr -d ' ')" = "ID3003" ] || fail "not ID3v2.3"
grep -q "„$work/Mac/01 Flac.mp3“" "$work/errors" || fail "copy: $(cat "$work/errors")"
# A list written over one of its own songs is refused; the song stays as it was.
cp "$work/Mac/02 Gut.mp3" "$work/gut.bak"
status=0
"$spurfix" --format iso --ausgabe "$work/Mac/02 Gut.mp3" "$work/Mac" 2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "a song as target: exit $status"
grep -q "Die Datei ist ein Lied der Liste und bleibt, wie sie ist" "$work/errors" || fail "$(cat "$work/errors")"
cmp -s "$work/gut.bak" "$work/Mac/02 Gut.mp3" || fail "the song as target was changed"
rm "$work/Mac/01 Flac.mp3"
"$spurfix" --pruefen "$work/Mac" >"$work/befund" 2>/dev/null || fail "clean check: exit $?"
[ ! -s "$work/befund" ] || fail "clean check: $(cat "$work/befund")"
# What no copy can take is a finding too: a pipe, a link to nothing.
mkdir -p "$work/Spezial"
cp "$work/Mac/02 Gut.mp3" "$work/Spezial/"
mkfifo "$work/Spezial/pipe.mp3"
ln -s nirgends.mp3 "$work/Spezial/fehlt.mp3"
status=0
"$spurfix" --pruefen "$work/Spezial" >"$work/befund" 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "check of special files: exit $status"
grep -q "^$work/Spezial/pipe.mp3: Keine gewöhnliche Datei" "$work/befund" || fail "$(cat "$work/befund")"
grep -q "^$work/Spezial/fehlt.mp3: Die Datei ließ sich nicht lesen." "$work/befund" || fail "$(cat "$work/befund")"
status=0
"$spurfix" --pruefen "$work/gibt-es-nicht" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "check of a missing folder: exit $status"
for wrong in "--pruefen --ausgabe $work/x.txt" "--pruefen --aufbereiten" \
    "--aufbereiten --ausgabe $work/x.txt" "--pruefung vielleicht --pruefen"; do
    status=0
    # shellcheck disable=SC2086
    "$spurfix" $wrong "$work/Mac" >/dev/null 2>"$work/errors" || status=$?
    [ "$status" = 2 ] || fail "$wrong: exit $status"
    [ -s "$work/errors" ] || fail "$wrong: no message"
done

# The help names every option of the list and every output.
help=$("$spurfix" --help)
for option in ausgabe format anordnung reihenfolge zaehlung ueberschriften vorlage sortieren \
    nummerieren dateien endungen erweiterung-entfernen tracknummern-entfernen nur-titel \
    titel-aus-tags tag-vorlage spieldauer pruefung pruefen aufbereiten; do
    grep -q -- "--$option" <<<"$help" || fail "--help does not name --$option"
done
for key in txt m3u pdf kopie iso; do
    grep -q "$key:" <<<"$help" || fail "--help does not name the output $key"
done
echo "the whole job from the command line: every output, the options, the refusals"
