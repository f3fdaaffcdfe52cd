# Sourced by the scripts in scripts/: where the build lives and how it is made.
# GARDIX_BUILD_DIR names another build directory (default: build).
build="${GARDIX_BUILD_DIR:-build}"

# configure [CMAKE ARGS...]: a Ninja build in $build.
configure() {
  cmake -S . -B "$build" -G Ninja "$@" >/dev/null
}

# The setup program, the demo host and its tour, ready to run from $build/bin.
build_programs() {
  scripts/install-deps
  configure -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j2 --target gardixsetup gardix-demo gardix-demo-tour
}
