#!/usr/bin/env bash
# The web build's tests: the windowless tool under node against the native
# one (tests/e2e/compare_tools.sh), then the page in Debian's headless
# Chromium (page_test.mjs), then the npm package kestrel-galaxy installed from
# its tarball with the examples (library_test.mjs). With --bench, the page's
# and the package's benchmarks instead (bench/web_page_bench.mjs,
# bench/library_npm_bench.mjs). puppeteer-core comes from npm, installed into
# the build folder once per package-lock.json (with TypeScript, which checks
# the package's types, and esbuild and Vite, which bundle the PixiJS
# example); PixiJS for the example, at every run, as the example's
# package.json names it.
#
#   tests/web/run_tests.sh [--bench] WEB_BUILD_DIR NATIVE_TOOL
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BENCH=0
[ "${1:-}" = --bench ] && { BENCH=1; shift; }
[ $# -eq 2 ] || { echo "usage: $0 [--bench] WEB_BUILD_DIR NATIVE_TOOL" >&2; exit 64; }
BUILD="$(cd "$1" && pwd)"
NATIVE="$2"
CASES="$HERE/../e2e/compare_cases.txt"

# The scripts run beside their node_modules, where node looks for packages.
DRIVER="$BUILD/page-tests"
mkdir -p "$DRIVER"
cp "$HERE"/package.json "$HERE"/package-lock.json "$HERE"/*.mjs "$HERE/../../bench/web_page_bench.mjs" \
   "$HERE/../../bench/library_npm_bench.mjs" "$DRIVER/"
if ! cmp -s "$HERE/package-lock.json" "$DRIVER/node_modules/.package-lock.json.installed" 2>/dev/null; then
    echo "== web: puppeteer-core from npm (package-lock.json)"
    (cd "$DRIVER" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$HERE/package-lock.json" "$DRIVER/node_modules/.package-lock.json.installed"
fi

# The package as its users get it: npm installs the tarball that the
# kestrel-galaxy-npm target made (the newest, should older versions lie
# beside it) into a folder with both examples.
EXAMPLES="$BUILD/npm-examples"
install_package() {
    local tarball
    tarball="$(ls -t "$BUILD"/npm/kestrel-galaxy-*.tgz | head -n 1)"
    echo "== web: $(basename "$tarball") and the examples' packages from npm"
    rm -rf "$EXAMPLES"
    mkdir -p "$EXAMPLES"
    cp "$HERE"/../../examples/pixi/{index.html,main.js,package.json} "$HERE/../../examples/node/galaxy-strip.mjs" \
       "$HERE/library_types.ts" "$EXAMPLES/"
    (cd "$EXAMPLES" && npm install --no-audit --no-fund --loglevel=error "$tarball")
}

if [ "$BENCH" -eq 1 ]; then
    node "$DRIVER/web_page_bench.mjs" "$BUILD" "$NATIVE"
    install_package
    node "$DRIVER/library_npm_bench.mjs" "$EXAMPLES" "$NATIVE"
    exit
fi

echo "== web: the tool under node writes the native tool's files (tests/e2e/compare_cases.txt)"
bash "$HERE/../e2e/compare_tools.sh" "$BUILD/compare" "$NATIVE" -- node "$BUILD/bin/galaxy-sheet.js"

echo "== web: the page in headless Chromium"
node "$DRIVER/page_test.mjs" "$BUILD/page" "$BUILD/page-single/galaxy-sheet.html" "$NATIVE" "$CASES" "$BUILD/page-work"

echo "== web: the npm package kestrel-galaxy, in node $(node --version) and with PixiJS in headless Chromium and Firefox ESR"
install_package
node "$DRIVER/library_test.mjs" "$EXAMPLES" "$NATIVE" "$BUILD/npm-work" "$HERE/../library/compare_strip.py"
