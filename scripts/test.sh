#!/usr/bin/env bash
# Builds both configurations and runs every test: the format check, the native
# tests under AddressSanitizer/UndefinedBehaviorSanitizer, the Windows tests
# under Wine and a short run of every fuzz target. Exits non-zero when anything
# fails.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh" || exit 1
status=0

echo "== format check" >&2
if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror; then
    echo "format check failed: run scripts/format.sh" >&2
    status=1
fi

jobs=${QUILLET_JOBS:-$(nproc)}
for config in native windows; do
    echo "== build $config" >&2
    if ! "$top/scripts/build.sh" "$config"; then
        echo "build $config failed" >&2
        status=1
        continue
    fi
    if [ "$config" = windows ]; then
        "$top/scripts/wine-prefix.sh" || { status=1; continue; }
    fi
    echo "== test $config" >&2
    if ! (cd "$top/build/$config" && ctest --output-on-failure -j "$jobs"); then
        status=1
    fi
done
[ "$config" = windows ] && WINEPREFIX=$top/build/wineprefix wineserver -k 2>/dev/null

# The fuzz targets, a few seconds each (scripts/fuzz.sh long runs them long).
echo "== build fuzz" >&2
if ! "$top/scripts/build.sh" fuzz; then
    echo "build fuzz failed" >&2
    status=1
else
    echo "== fuzz smoke" >&2
    "$top/scripts/fuzz.sh" smoke >&2 || status=1
fi
if [ $status -eq 0 ]; then echo "all tests passed" >&2; else echo "TESTS FAILED" >&2; fi
exit $status
