#!/usr/bin/env bash
# The installed headers alone: each compiles on its own in a strict host build
# (-Werror -Wall -Wextra -pedantic, C++17, Qt as system headers), includes only
# installed headers, and a host using the API (tests/install/strict-host) builds and
# links against the installed library.
#
#   headers_test.sh BUILD_DIR SOURCE_DIR PACKAGE QT_MAJOR LIBDIR
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") package=$3 qt=$4 libdir=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "headers_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --component dev >/dev/null
cmake --install "$build" --prefix "$prefix" --component runtime >/dev/null
include=$prefix/include/$package
# Qt as a host's build system gives it: system headers, whose warnings are Qt's.
qt_flags=$(pkg-config --cflags "Qt${qt}Widgets" | sed 's/-I/-isystem /g')
strict=(-std=c++17 -fPIC -Werror -Wall -Wextra -pedantic -I"$include")

cd "$include"
for header in $(find . -name '*.h' | sort); do
  echo "#include \"$include/${header#./}\"" >"$work/one.cpp"
  # shellcheck disable=SC2086 # several flags
  deps=$(c++ "${strict[@]}" $qt_flags -MM "$work/one.cpp" 2>&1) ||
    fail "$header does not compile on its own (an include that is not installed?):
$deps"
  outside=$(tr ' \\' '\n\n' <<<"$deps" | grep '\.h$' | grep -v "^$include/" || true)
  [ -z "$outside" ] || fail "$header includes headers that are not installed: $outside"
  # shellcheck disable=SC2086
  out=$(c++ "${strict[@]}" $qt_flags -fsyntax-only "$work/one.cpp" 2>&1) || fail "$header: $out"
done

# shellcheck disable=SC2046,SC2086
out=$(c++ "${strict[@]}" $qt_flags -o "$work/strict-host" "$source/tests/install/strict-host/main.cpp" \
  -L"$prefix/$libdir" -l"$package" $(pkg-config --libs "Qt${qt}Widgets") 2>&1) ||
  fail "the strict host does not build against the installed headers:
$out"
echo "headers_test: every installed header of $package stands alone under -Werror -Wall -Wextra -pedantic"
