#!/usr/bin/env bash
# Installs a build into a throwaway prefix and uses it as a host would: the
# installed gardixsetup makes a users table, a host project outside the tree is
# built against the install with find_package and again with pkg-config, and
# each build of the host logs a user in through the login dialog.
#
#   install_test.sh BUILD_DIR SOURCE_DIR PACKAGE CMAKE_PACKAGE LIBDIR
#   e.g.            build     .          gardix4 Gardix4       lib
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") package=$3 cmake_package=$4 libdir=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
export QT_QPA_PLATFORM=offscreen
# The table's hashing cost is what the tests use everywhere: low, through its setting.
export GARDIX_PWHASH_OPSLIMIT=1 GARDIX_PWHASH_MEMLIMIT=8192

fail() { echo "install_test: $*" >&2; exit 1; }
quiet() {  # quiet COMMAND...: its output only when it fails
  local out
  out=$("$@" 2>&1) || { echo "$out" >&2; fail "failed: $*"; }
}

quiet cmake --install "$build" --prefix "$prefix"

# Only the host's headers and those they include (the host's build below compiles them).
headers=$(cd "$prefix/include/$package" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./gardix/Component.h ./gardix/Events.h ./gardix/Exception.h ./gardix/FormReader.h ./gardix/gardix.h \
./gardix/gardix_export.h "
[ "$headers" = "$expected" ] || fail "installed headers: $headers"

# The installed designer loads the installed package unless told otherwise (its
# help names it, wrapped: read without blanks).
grep -qF "$prefix/$libdir/lib$package.so" <<<"$("$prefix/bin/gardix-designer" --help | tr -d ' \n')" ||
  fail "gardix-designer's default package is not $prefix/$libdir/lib$package.so*"

# A users table made by the installed setup program (command line, password files).
printf 'tbl-secret' > "$work/table.pw"
printf 'm4ster\n' > "$work/master.pw"
quiet "$prefix/bin/gardixsetup" --policy design --dir "$work/data" --create-dir --table USERS \
  --table-password-file "$work/table.pw" --master-password-file "$work/master.pw"
quiet "$prefix/bin/gardixsetup" --policy design --dir "$work/plain" --create-dir --table USERS --no-table-password \
  --master-password-file "$work/master.pw"
cat > "$work/data/host-form.json" <<EOF
{ "components": [ { "class": "TGardix", "name": "Gardix1",
    "properties": { "TableDir": "$work/data", "TablePassword": { "file": "../table.pw" },
                    "TableName": "USERS" } } ] }
EOF

# expect_login HOST: the right password logs master in, through the translated dialog;
# a wrong one fails all three attempts; a wrong table password is an EGardixError.
expect_login() {
  local host=$1 out
  for table in "$work/data/host-form.json" "$work/data USERS $work/table.pw"; do
    # shellcheck disable=SC2086 # the table in code is three words
    out=$("$host" master m4ster $table 2>&1) || fail "$host on $table: login failed: $out"
    grep -qx 'dialog: Acesso ao Sistema' <<<"$out" || fail "$host: dialog not translated: $out"
    grep -qx 'logged in: master, access level -1, level 0 allowed: yes' <<<"$out" || fail "$host: $out"
  done
  local status=0
  "$host" master wrong "$work/data/host-form.json" >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$host: a wrong password gave exit status $status, not 1"
  # A wrong table password: the library's EGardixError reaches the host's handler for it.
  status=0
  out=$("$host" master m4ster "$work/data" USERS "$work/master.pw" 2>&1) || status=$?
  [ "$status" = 2 ] && grep -q '^gardix-host: EGardixError: .*USERS' <<<"$out" ||
    fail "$host: a wrong table password gave status $status and: $out"
  # No table password at all: the login says why the table stays closed, before any dialog.
  status=0
  out=$("$host" master m4ster "$work/data" USERS "" 2>&1) || status=$?
  [ "$status" = 2 ] && grep -q '^gardix-host: EGardixError: .*USERS.*no table password was given' <<<"$out" &&
    ! grep -q '^dialog:' <<<"$out" || fail "$host: no table password gave status $status and: $out"
  # A table made without one opens without one.
  out=$("$host" master m4ster "$work/plain" USERS "" 2>&1) || fail "$host: plain table without a password: $out"
  grep -qx 'logged in: master, access level -1, level 0 allowed: yes' <<<"$out" || fail "$host: plain table: $out"
}

# find_package
quiet cmake -S "$source/tests/install/host" -B "$work/host-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DGARDIX_PACKAGE_NAME="$cmake_package"
quiet cmake --build "$work/host-cmake"
expect_login "$work/host-cmake/gardix-host"

# pkg-config
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
translations=$(pkg-config --variable=translationsdir "$package")
[ -f "$translations/gardix_pt_BR.qm" ] || fail "pkg-config names $translations, which has no translations"
# shellcheck disable=SC2046 # pkg-config prints several flags
quiet c++ -std=c++17 -fPIC -o "$work/gardix-host-pc" "$source/tests/install/host/main.cpp" \
  -DGARDIX_TRANSLATIONS_DIR="\"$translations\"" $(pkg-config --cflags --libs "$package") \
  -Wl,-rpath,"$prefix/$libdir"
expect_login "$work/gardix-host-pc"
echo "install_test: $package installs, and a host built with find_package and with pkg-config logs in"
