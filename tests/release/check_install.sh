#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR SITOOL CMAKE [CXX CXXFLAGS LDFLAGS]
#
# CXX, CXXFLAGS and LDFLAGS are those of the tree that was built (a sanitizer
# build needs its host programs instrumented as well).
#
# 1. cmake --install BUILD_DIR into a fresh prefix; the OS layer and the
#    private headers must not be there, and no installed header may include
#    them.
# 2. Every installed header in one file, compiled and linked with the flags of
#    the pkg-config file; the program runs.
# 3. examples/host configured with find_package(SharedInterface 1.0) against
#    the prefix (nothing of the source or build tree on its paths), built, and
#    run in a sample installation written by sitool, with the reference
#    services of the package beside it; its output is checked, and no service
#    it started may be left running.
set -euo pipefail
BUILD_DIR=$1
SOURCE_DIR=$2
SITOOL=$3
CMAKE=$4
CXX=${5:-c++}
CXXFLAGS=${6:-}
LDFLAGS=${7:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/si-release.XXXXXX")
cleanup() {
    # A service a failed sihost left behind runs from the temporary folder:
    # those processes are this test's own.
    local pid
    for pid in $(pgrep -f "^$WORK/" || true); do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
PREFIX=$WORK/prefix

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths below the temporary folder differ each run; ccache keys on them
    # relative to it, so a second run hits the cache.
    export CCACHE_BASEDIR=$WORK
fi
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

step "install into a fresh prefix"
"$CMAKE" --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install"; }
INC=$PREFIX/include/SharedInterface
LIBDIR=$(dirname "$(find "$PREFIX" -name 'libSharedInterface.so' | head -n1)")
[ -d "$LIBDIR" ] || fail "no libSharedInterface.so in the prefix"
for f in "$LIBDIR/libzudera.so" "$LIBDIR/libzVev.so" "$LIBDIR/zTranKal.dll" \
    "$LIBDIR/ZIRovorad.exe" "$LIBDIR/vuradorar.exe" \
    "$INC/sharedinterface_export.h" "$INC/SharedInterface/SharedInterface.h" \
    "$LIBDIR/cmake/SharedInterface/SharedInterfaceConfig.cmake" \
    "$LIBDIR/cmake/SharedInterface/SharedInterfaceConfigVersion.cmake" \
    "$LIBDIR/pkgconfig/SharedInterface.pc"; do
    [ -e "$f" ] || fail "not installed: ${f#"$PREFIX"/}"
done
# Every public header of the source tree is there, and nothing private.
(cd "$SOURCE_DIR/src" && find . -name '*.h' ! -name '*_p.h' ! -path './platform/os/*' | sort) >"$WORK/expected"
(cd "$INC" && find . -name '*.h' ! -name sharedinterface_export.h | sort) >"$WORK/installed"
diff "$WORK/expected" "$WORK/installed" || fail "installed headers differ from the public headers of src/"
if find "$PREFIX" \( -name '*siplatform*' -o -path '*/platform/os*' -o -name '*_p.h' \) | grep .; then
    fail "the OS layer or a private header is installed"
fi
if grep -rnE '#\s*include\s*[<"](platform/os/|[^">]*_p\.h)' "$INC"; then
    fail "a public header includes the OS layer or a private header"
fi

step "every installed header through pkg-config"
export PKG_CONFIG_PATH=$LIBDIR/pkgconfig
[ "$(pkg-config --modversion SharedInterface)" = "1.0.0" ] || fail "pkg-config version"
{
    (cd "$INC" && find . -name '*.h' | sort | sed 's|^\./|#include "|; s|$|"|')
    echo '#include <QCoreApplication>'
    echo '#include <cstdio>'
    echo 'int main(int argc, char** argv)'
    echo '{'
    echo '    QCoreApplication app(argc, argv);'
    echo '    std::printf("%s\n", SharedInterface::NumToChar_(100).toUtf8().constData());'
    echo '    return 0;'
    echo '}'
} >"$WORK/all_headers.cpp"
cxx=("$CXX")
if command -v ccache >/dev/null 2>&1; then cxx=(ccache "$CXX"); fi
# shellcheck disable=SC2046,SC2086
(cd "$WORK" && "${cxx[@]}" $CXXFLAGS -o all_headers all_headers.cpp $(pkg-config --cflags --libs SharedInterface) $LDFLAGS) \
    || fail "the installed headers do not compile with the pkg-config flags"
# The service library rounds the amount: it sits beside the program.
cp "$LIBDIR/zTranKal.dll" "$WORK/"
words=$("$WORK/all_headers") || fail "the pkg-config program failed"
[ "$words" = "壹佰元整" ] || fail "the pkg-config program printed '$words', not 壹佰元整"

step "examples/host against the installed package"
"$CMAKE" -S "$SOURCE_DIR/examples/host" -B "$WORK/host-build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >"$WORK/configure.log" 2>&1 \
    || { cat "$WORK/configure.log"; fail "configuring examples/host"; }
if grep -lF -e "$SOURCE_DIR/src" -e "$BUILD_DIR/" "$WORK/host-build/CMakeCache.txt" "$WORK/host-build/build.ninja"; then
    fail "the example sees the source or build tree"
fi
"$CMAKE" --build "$WORK/host-build" -j2 >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "building examples/host"; }
grep -i 'warning' "$WORK/build.log" && fail "warnings building examples/host"

step "sihost in a sample installation"
"$SITOOL" sample-install "$WORK/app" >/dev/null || fail "sitool sample-install"
# The program and the package's own copies of the service library and the
# reference services, which the example's build put beside it.
for f in sihost zTranKal.dll ZIRovorad.exe vuradorar.exe; do
    cp "$WORK/host-build/$f" "$WORK/app/" || fail "no $f beside the example's program"
done
cmp -s "$WORK/app/ZIRovorad.exe" "$LIBDIR/ZIRovorad.exe" || fail "ZIRovorad.exe is not the installed one"
# The services meet sihost in a runtime folder of this test alone; the key
# that seals a remembered password stays in it too.
export KAL_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config
mkdir -m 700 "$KAL_RUNTIME_DIR"
# The program loads the installed library, not a copy of the build tree.
# ldd's output is read whole first: grep -q would close the pipe early, and
# under pipefail ldd's broken pipe would fail the test.
libs=$(ldd "$WORK/app/sihost")
grep -q "libSharedInterface.so.* => $LIBDIR/" <<<"$libs" || {
    printf '%s\n' "$libs"
    fail "sihost does not load the installed library"
}
(cd "$WORK" && "$WORK/app/sihost" >"$WORK/out.txt" 2>"$WORK/err.txt") || {
    cat "$WORK/out.txt" "$WORK/err.txt"
    fail "sihost failed"
}
cat "$WORK/out.txt"
expect() { grep -qxF -- "$1" "$WORK/out.txt" || fail "sihost did not print: $1"; }
expect "application directory: $WORK/app"
expect "round 2.675 2: 2.68"
expect "round 2.5 2 keep zeros: 2.50"
expect "amount 100: 壹佰元整"
expect "option document: cfg/option/OptionConfig.json"
expect "backup interval (minutes): 15"
expect "first project field: 工程名称"
expect "log record: sihost started 42"
expect "default table header: 2024清单计价格式"
expect "libraries offered to Qxzcb: 2013清单库, 2015定额"
expect 'service reply: {"code":0,"data":{"bill":"010101001"}}'
expect 'batch answer: {"code":0,"data":{"task":"recalculate"}}'
expect "workbook xlsx: C30 混凝土独立基础 86.4 m3"
expect "workbook xls: C30 混凝土独立基础 86.4 m3"
expect "sihost: done"
# The log record is in the installation's log folder.
grep -q "sihost started 42" "$WORK/app/log/"err_host1.0_*.log || fail "no record in the installation's log"
# sihost ended the services it started.
if pgrep -af "^$WORK/app/(ZIRovorad|vuradorar)\.exe"; then
    fail "sihost left a service running"
fi
echo "OK"
