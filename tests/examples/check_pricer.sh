#!/usr/bin/env bash
# check_pricer.sh BUILD_DIR SOURCE_DIR SITOOL CMAKE [CXX CXXFLAGS LDFLAGS]
#
# The desktop example examples/pricer as a user meets it:
# 1. cmake --install BUILD_DIR into a fresh prefix; examples/pricer built
#    against it and installed into a sample installation written by sitool.
# 2. The program runs on an X server of its own (Xvfb) and is driven with
#    xdotool: open the sample project, change the bill decimals of "m3" and a
#    remembered password in the options dialog, export the bill, send a
#    command to the services, open a project file of each program type, go
#    back to the bill, wait for the backup signal, quit.
# 3. Then: the workbooks hold the amounts as shown (openpyxl, xlrd); a second
#    process (sitool settings dump) sees the new decimals; the password is
#    nowhere in clear; the control record file names the buttons clicked; no
#    program, service or held lock is left behind.
#
# PRICER_SCREENSHOTS=DIR keeps screenshots of the main window and the options
# dialog in DIR (scripts/screenshots); PRICER_KEEP_WORK=1 keeps the temporary
# folder for a look after a failure. Exit 77 (skipped) only when Xvfb or
# xdotool is missing or the X server cannot start.
set -euo pipefail
BUILD_DIR=$1
SOURCE_DIR=$2
SITOOL=$3
CMAKE=$4
CXX=${5:-c++}
CXXFLAGS=${6:-}
LDFLAGS=${7:-}
PY=/usr/bin/python3

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${WORK:-}" ] && [ -f "$WORK/pricer.out" ]; then
        echo "--- pricer output" >&2
        cat "$WORK/pricer.out" "$WORK/pricer.err" >&2 || true
    fi
    exit 1
}
skip() {
    echo "SKIP: $*"
    exit 77
}
step() { echo "== $*"; }

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/si-pricer.XXXXXX")
PRICER_PID=
XVFB_PID=
cleanup() {
    local pid
    if [ -n "$PRICER_PID" ]; then kill "$PRICER_PID" 2>/dev/null || true; fi
    # The services a failed run left behind run from the temporary folder:
    # those processes are this test's own.
    for pid in $(pgrep -f "^$WORK/" || true); do kill "$pid" 2>/dev/null || true; done
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    if [ -n "${PRICER_KEEP_WORK:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# Polls for a condition (a command) until it holds, at most $1 seconds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if [ -n "$PRICER_PID" ] && ! kill -0 "$PRICER_PID" 2>/dev/null; then
            fail "pricer ended while waiting for $what"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "no $what within $seconds s"
        sleep 0.05
    done
}
# Like wait_for, but answers false instead of failing.
wait_some() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
said() { grep -qF -- "$1" "$WORK/pricer.out"; }
said_count() { [ "$(grep -cF -- "$1" "$WORK/pricer.out")" -ge "$2" ]; }
# The screen position of control $2 of window $1, from the program's control map.
control_at() { awk -F'\t' -v w="$1" -v n="$2" '$1 == w && $2 == n { print $3, $4; exit }' "$WORK/controls.tsv" 2>/dev/null; }
has_control() { [ -n "$(control_at "$1" "$2")" ]; }
click() {
    wait_for 30 "control $2 in window $1" has_control "$1" "$2"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(control_at "$1" "$2") click 1
}
type_text() { xdotool type --delay 5 -- "$1"; }

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$WORK
fi
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

step "install into a fresh prefix, build examples/pricer against it"
PREFIX=$WORK/prefix
"$CMAKE" --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install"; }
"$CMAKE" -S "$SOURCE_DIR/examples/pricer" -B "$WORK/build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >"$WORK/configure.log" 2>&1 \
    || { cat "$WORK/configure.log"; fail "configuring examples/pricer"; }
"$CMAKE" --build "$WORK/build" -j2 >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "building examples/pricer"; }
grep -i 'warning' "$WORK/build.log" && fail "warnings building examples/pricer"

step "a sample installation with pricer installed into it"
APP=$WORK/app
"$SITOOL" sample-install "$APP" >/dev/null || fail "sitool sample-install"
"$CMAKE" --install "$WORK/build" --prefix "$APP" >"$WORK/install-pricer.log" || { cat "$WORK/install-pricer.log"; fail "installing pricer"; }
for f in pricer zTranKal.dll ZIRovorad.exe vuradorar.exe yslib.dll jslib.dll zcblib.dll qgclib.dll \
    Projects/sample.gcf Projects/sample.gcfj Projects/sample.gcfz Projects/sample.nqs; do
    [ -e "$APP/$f" ] || fail "not in the application directory: $f"
done
LIBDIR=$(dirname "$(find "$PREFIX" -name 'libSharedInterface.so' | head -n1)")
# (Read whole first: grep -q ending the pipe early would fail ldd under pipefail.)
libs=$(ldd "$APP/pricer") || fail "ldd pricer"
grep -q "libSharedInterface.so.* => $LIBDIR/" <<<"$libs" || {
    echo "$libs"
    fail "pricer does not load the installed library"
}

step "an X server of the test's own"
# Xvfb picks a free display and writes its number to the pipe when it is ready.
mkfifo "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
read -r -t 30 display_number <"$WORK/display" || true
[ -n "${display_number:-}" ] || {
    cat "$WORK/xvfb.log"
    skip "Xvfb cannot start an X server here"
}
export DISPLAY=:$display_number
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the X server"

step "pricer on display $DISPLAY"
# The services meet the program in a runtime folder of this test alone; the
# key that seals a remembered password stays in it too.
export KAL_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config
mkdir -m 700 "$KAL_RUNTIME_DIR"
# With this file in its current folder the program signals a due backup every
# 20 seconds (while backup is on, as in the sample installation).
touch "$WORK/autoBack.txt"
export QT_QPA_PLATFORM=xcb PRICER_CONTROL_MAP=$WORK/controls.tsv
# In a sanitizer build the X and font libraries leave allocations that are
# not ours at exit; the library's own leaks are the unit tests' business.
(cd "$WORK" && ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 exec "$APP/pricer" >"$WORK/pricer.out" 2>"$WORK/pricer.err") &
PRICER_PID=$!
wait_for 60 "main window" has_control pricerWindow openProjectButton
wait_for 60 "running services" said "批处理服务: 运行"
said "后台服务: 运行" || fail "the background service does not run: $(grep services: "$WORK/pricer.out")"

screenshot() { # screenshot WINDOW_NAME_REGEX FILE
    local wid
    wid=$(xdotool search --onlyvisible --name "$1" | head -n1)
    [ -n "$wid" ] || fail "no window '$1' to take a picture of"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # shellcheck disable=SC2153
    "$PY" - "$DISPLAY" "$X" "$Y" "$WIDTH" "$HEIGHT" "$2" <<'EOF' || fail "screenshot $2"
import sys
from PIL import ImageGrab
display, x, y, w, h, path = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=display).save(path, optimize=True)
EOF
}

no_control() { ! has_control "$1" "$2"; }
# Clicks control $2 of window $1 until control $4 of window $3 shows (a dialog
# opens); a click that comes while the window is still busy may be lost, as
# for a user, who clicks again.
click_for() {
    local tries=0
    wait_for 10 "the window $3 closed" no_control "$3" "$4"
    until click "$1" "$2" && wait_some 5 has_control "$3" "$4"; do
        tries=$((tries + 1))
        [ "$tries" -lt 6 ] || fail "clicking $2 does not open $3"
    done
}

# Clicks control $2 of window $1 until the condition (the rest, a command)
# holds within $3 seconds of a click.
click_until() {
    local window=$1 control=$2 seconds=$3 tries=0
    shift 3
    until click "$window" "$control" && wait_some "$seconds" "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 6 ] || fail "clicking $control does not lead to: $*"
    done
}

open_project() {
    click_for pricerWindow openProjectButton openDialog fileNameEdit
    local tries=0
    # The name typed into the dialog's file name field; typed again (over
    # what is there) while the dialog stays open without the project.
    until click openDialog fileNameEdit && xdotool key ctrl+a && type_text "$APP/Projects/$1" &&
        xdotool key Return && wait_some 15 said "opened $APP/Projects/$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 4 ] || fail "project $1 was not opened"
    done
}

step "open the sample project"
open_project sample.gcf
wait_for 30 "the ys page's answer on the bus" said "note: 页面 ys"
said "shown 010501003001 86.457 612.48 52953.18" || fail "the bill is not shown with the decimals of the store"

step "options: 1 decimal for m3, a remembered password"
click_for pricerWindow optionsButton settingsDialog okButton
click settingsDialog decimals_m3
xdotool key ctrl+a
type_text 1
click settingsDialog password
type_text "Kal-pw-7731"
click settingsDialog savePassword
if [ -n "${PRICER_SCREENSHOTS:-}" ]; then screenshot '^Pricer 选项' "$PRICER_SCREENSHOTS/pricer-options.png"; fi
click_until settingsDialog okButton 20 said "settings saved"
wait_for 10 "the bill with the new decimals" said "shown 010501003001 86.5 612.48 52979.52"

step "export, a command to the services"
click_until pricerWindow exportExcelButton 60 said "exported $APP/Projects/sample.xls"
click_until pricerWindow sendCommandButton 30 said_count "note: 后台服务通知" 3
wait_for 30 "the batch service's answer" said 'note: 批处理服务回复: {"code":0,"data":{"task":"recalculate"}}'

step "a project file of each program type"
open_project sample.gcfj
wait_for 30 "the js page" said "note: 页面 js"
open_project sample.gcfz
wait_for 30 "the zcb page" said "note: 页面 zcb"
open_project sample.nqs
wait_for 30 "the qgc page" said "note: 页面 qgc"
said "active 5 qgcTab" || fail "the active-widget record did not follow the tabs: $(grep active "$WORK/pricer.out")"
open_project sample.gcf
click_until pricerWindow "tab:分部分项" 5 said_count "active 1 billTab" 2
wait_for 60 "the backup signal" said "backup signal 1"
if [ -n "${PRICER_SCREENSHOTS:-}" ]; then
    # Let the pointer rest on the table, so the status bar shows idle time.
    rests=$(grep -cF "idle 2 s" "$WORK/pricer.out" || true)
    xdotool mousemove --sync 400 300
    wait_for 10 "idle time" said_count "idle 2 s" $((rests + 1))
    screenshot '^Pricer —' "$PRICER_SCREENSHOTS/pricer-main.png"
fi

step "quit"
xdotool key ctrl+q
deadline=$((SECONDS + 60))
while kill -0 "$PRICER_PID" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "pricer did not end after ctrl+q"
    sleep 0.05
done
wait "$PRICER_PID" || fail "pricer ended with an error"
PRICER_PID=
said "pricer: closed" || fail "pricer did not close its window"

step "the workbooks hold the amounts as shown"
"$PY" - "$APP/Projects/sample" "$WORK/pricer.out" <<'EOF' || fail "the workbooks"
import sys, openpyxl, xlrd
base, out = sys.argv[1], sys.argv[2]
shown = {}
for line in open(out, encoding="utf-8"):
    p = line.split()
    if line.startswith("pricer: shown "):
        shown[p[2]] = [float(v) for v in p[3:6]]   # the last display wins
def rows_of(path):
    if path.endswith(".xlsx"):
        ws = openpyxl.load_workbook(path).worksheets[0]
        return [[c.value for c in r] for r in ws.iter_rows()]
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    return [sh.row_values(i) for i in range(sh.nrows)]
for ext in ("xlsx", "xls"):
    rows = rows_of(base + "." + ext)
    head = rows[0]
    col = {name: head.index(name) for name in ("项目编码", "工程量", "综合单价", "合价")}
    seen = 0
    for r in rows[1:]:
        code = r[col["项目编码"]]
        if code in shown:
            got = [r[col["工程量"]], r[col["综合单价"]], r[col["合价"]]]
            assert got == shown[code], (ext, code, got, shown[code])
            seen += 1
    assert seen == len(shown) == 6, (ext, seen, len(shown))
    c30 = [r for r in rows if r[col["项目编码"]] == "010501003001"][0]
    assert c30[col["工程量"]] == 86.5, c30
print("workbooks: %d rows as shown" % seen)
EOF

step "a second process sees the settings; the password is sealed"
(cd "$APP" && ./sitool settings dump userBasicSettingsInfo sysSettingInfo >"$WORK/dump.json") || fail "sitool settings dump"
"$PY" - "$WORK/dump.json" <<'EOF' || { cat "$WORK/dump.json"; fail "the settings seen by a second process"; }
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
units = {u["unit"]: u for u in d["userBasicSettingsInfo"]["DecimalReferUnit"]}
assert units["m3"]["QdDecimals"] == "1", units["m3"]
assert d["sysSettingInfo"]["savePassword"] is True, d["sysSettingInfo"]
# The store unseals the remembered password for the second process, and a
# dump shows only that one is kept, never the password itself.
assert d["sysSettingInfo"]["password"] == "********", "the password did not come back hidden"
EOF
if grep -rlaF "Kal-pw-7731" "$APP" "$XDG_CONFIG_HOME" "$KAL_RUNTIME_DIR"; then
    fail "the password is stored in clear"
fi

step "the control record names the buttons clicked"
"$PY" - "$APP/log/UiCtrlRecord_pricer.dat" <<'EOF' || fail "the control record file"
import hashlib, struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"SIUCREC\0", data[:8]
lines, used = struct.unpack_from("<II", data, 24)
text = data[64 + 819200:64 + 819200 + used].decode("utf-8").splitlines()
assert len(text) == lines, (len(text), lines)
ids = {}
for line in text:
    md5, identity = line.split("\t", 1)
    assert hashlib.md5(identity.encode("utf-8")).hexdigest() == md5, line
    ids[identity.rsplit("/", 1)[-1]] = identity
for name in ("QToolButton:openProjectButton", "QToolButton:optionsButton", "QToolButton:exportExcelButton",
             "QToolButton:sendCommandButton", "QPushButton:okButton", "QCheckBox:savePassword"):
    assert name in ids, (name, sorted(ids))
assert ids["QToolButton:openProjectButton"].startswith("PricerWindow:pricerWindow/"), ids
print("control record: %d identities" % len(ids))
EOF

step "nothing left behind"
if pgrep -af "^$APP/"; then fail "a program of the installation still runs"; fi
# The services quit on their own: their windows and shared memory are gone
# from the runtime folder. What stays are the files of the named mutexes
# (they live as long as the folder), and none of them is held.
"$PY" - "$KAL_RUNTIME_DIR" <<'EOF' || fail "the runtime folder"
import fcntl, os, sys
left, held = [], []
for root, _, files in os.walk(sys.argv[1]):
    for f in files:
        path = os.path.join(root, f)
        if os.path.basename(root) != "mutex":
            left.append(path)
            continue
        with open(path, "rb") as fh:
            try:
                fcntl.flock(fh, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                held.append(path)
assert not left, ("left behind", left)
assert not held, ("still held", held)
EOF
echo "OK"
