# Sourced by the run command (tools/run-example.sh) and the test command
# (tools/test-all.sh): both configure a build folder the same way, with Ninja
# and the same options, so either may run first in the same tree.

# kelvor_configure DIR [CMAKE-ARGS...]: configures DIR from the top of the tree.
kelvor_configure() {
  local dir=$1
  shift
  # A folder that another generator set up (an older make build) starts afresh:
  # cmake refuses to switch the generator of an existing cache.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
