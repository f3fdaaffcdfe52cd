#!/usr/bin/env bash
# Checks the Debian packages of one build: each unpacked (dpkg -x) into a throwaway
# root, files where they belong, the SONAME and its links, the package
# dependencies, and the -dev package's CMake and pkg-config files finding the
# library inside that root.
#
#   package_test.sh DEB_DIR PACKAGE LIBDIR      check the packages in DEB_DIR
#   package_test.sh --cpack BUILD_DIR PACKAGE LIBDIR   make them from BUILD_DIR first
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

if [ "$1" = --cpack ]; then
  cpack --config "$2/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
  debs=$work/cpack
  shift
else
  debs=$1
fi
package=$2 libdir=$3
case "$package" in
  gardix4) qt=6 qtdev=qt6-base-dev qtwidgets=libqt6widgets6 cmake_package=Gardix4 ;;
  gardix3) qt=5 qtdev=qtbase5-dev qtwidgets=libqt5widgets5 cmake_package=Gardix3 ;;
  *) fail "unknown package $package" ;;
esac

deb() {  # deb NAME: the one .deb of that package
  local found=("$debs"/"$1"_*.deb)
  [ ${#found[@]} = 1 ] && [ -f "${found[0]}" ] || fail "no single package $1 in $debs"
  echo "${found[0]}"
}
# contents NAME: the package's paths, directories left out, symlinks as "path -> target"
contents() {
  dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ { $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sort
}
expect_contents() {  # expect_contents NAME EXPECTED...
  local name=$1 actual expected
  shift
  actual=$(contents "$name")
  expected=$(printf '%s\n' "$@" | sort)
  [ "$actual" = "$expected" ] || fail "$name holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
expect_depends() {  # expect_depends NAME PATTERN...: each pattern in Depends
  local name=$1 d
  d=$(depends "$name")
  shift
  for pattern in "$@"; do grep -qE "$pattern" <<<"$d" || fail "$name depends on '$d', lacking $pattern"; done
}

version=$(dpkg-deb -f "$(deb "lib$package")" Version)
lib=./usr/$libdir
so=$(dpkg-deb -c "$(deb "lib$package")" | awk '$1 ~ /^-/' | grep -oE "lib$package\.so\.[0-9]+\.[0-9]+\.[0-9]+$")
soname=${so%.*.*}

expect_contents "lib$package" "$lib/$so" "$lib/$soname -> $so" \
  "./usr/share/$package/translations/gardix_pt_BR.qm"
expect_depends "lib$package" "$qtwidgets" "libsodium" "libssl|libcrypto" "libpq5" "libpwquality" \
  "cracklib-runtime" "libldap"

# the targets of the build type the package was made with (release, relwithdebinfo)
targets_of_config=$(contents "lib$package-dev" | grep -oE "${cmake_package}Targets-[a-z]+\.cmake$" || true)
expect_contents "lib$package-dev" "$lib/lib$package.so -> $soname" \
  ./usr/include/$package/gardix/gardix.h \
  ./usr/include/$package/gardix/Component.h ./usr/include/$package/gardix/Events.h \
  ./usr/include/$package/gardix/Exception.h ./usr/include/$package/gardix/FormReader.h \
  ./usr/include/$package/gardix/gardix_export.h \
  "$lib/cmake/$cmake_package/${cmake_package}Config.cmake" \
  "$lib/cmake/$cmake_package/${cmake_package}ConfigVersion.cmake" \
  "$lib/cmake/$cmake_package/${cmake_package}Targets.cmake" \
  "$lib/cmake/$cmake_package/$targets_of_config" \
  "$lib/pkgconfig/$package.pc"
expect_depends "lib$package-dev" "lib$package \(= ${version//./\\.}\)" "$qtdev"

if [ "$qt" = 6 ]; then
  expect_contents gardixsetup ./usr/bin/gardixsetup ./usr/bin/gardix-designer
  expect_depends gardixsetup "lib$package \(= ${version//./\\.}\)" "$qtwidgets"
elif compgen -G "$debs/gardixsetup_*.deb" >/dev/null; then
  fail "the Qt 5 build makes no gardixsetup package"
fi

# Unpacked together, as apt would install them, under a root that is not /.
root=$work/root
for name in "lib$package" "lib$package-dev"; do dpkg-deb -x "$(deb "$name")" "$root"; done
# (grep reads a variable: grep -q on a pipe would end the writer early, failing pipefail)
dynamic=$(objdump -p "$root/usr/$libdir/$so")
grep -qE "SONAME +$soname\$" <<<"$dynamic" || fail "$so has no SONAME $soname"
[ "$(realpath "$root/usr/$libdir/lib$package.so")" = "$(realpath "$root/usr/$libdir/$so")" ] ||
  fail "lib$package.so does not lead to $so"
grep -q "ELF 64-bit LSB shared object" <<<"$(file -L "$root/usr/$libdir/lib$package.so")" ||
  fail "lib$package.so is not a shared library"

if [ "$qt" = 6 ]; then
  dpkg-deb -x "$(deb gardixsetup)" "$root"
  # its help names the default package, wrapped: read without blanks
  grep -qF "$root/usr/$libdir/$so" <<<"$("$root/usr/bin/gardix-designer" --help | tr -d ' \n')" ||
    fail "the packaged gardix-designer does not load the packaged library"
fi

# The CMake config finds the library and translations relative to where it lies.
mkdir "$work/probe"
cat > "$work/probe/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(probe LANGUAGES CXX)
find_package($cmake_package REQUIRED)
get_target_property(configs Gardix::$package IMPORTED_CONFIGURATIONS)
list(GET configs 0 config)
get_target_property(location Gardix::$package IMPORTED_LOCATION_\${config})
message(STATUS "location=\${location}")
message(STATUS "translations=\${${cmake_package}_TRANSLATIONS_DIR}")
EOF
probe=$(cmake -S "$work/probe" -B "$work/probe/build" -DCMAKE_PREFIX_PATH="$root/usr" 2>&1) || fail "$probe"
grep -qx -- "-- location=$root/usr/$libdir/$so" <<<"$probe" || fail "the CMake config points elsewhere: $probe"
grep -qx -- "-- translations=$root/usr/share/$package/translations" <<<"$probe" ||
  fail "the CMake config names other translations: $probe"

pc_libs=$(PKG_CONFIG_PATH="$root/usr/$libdir/pkgconfig" pkg-config --libs "$package")
pc_dir=$(PKG_CONFIG_PATH="$root/usr/$libdir/pkgconfig" pkg-config --variable=libdir "$package")
[ "$(realpath "$pc_dir")" = "$(realpath "$root/usr/$libdir")" ] || fail "pkg-config's libdir is $pc_dir"
grep -q -- "-l$package" <<<"$pc_libs" || fail "pkg-config --libs gives $pc_libs"
echo "package_test: the $package packages ($version) have their layout and dependencies"
