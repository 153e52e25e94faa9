#!/bin/sh
# Runs the start page's behaviour tests (splash.test.mjs) in headless Chromium.
# Needs node (>= 20), npm and Debian's chromium (apt-get install -y chromium).
# Installs playwright-core from package-lock.json with `npm ci` when
# node_modules is missing or holds another version. Fails when Chromium is
# missing: a browser test that can't run must not count as passed.
set -eu
cd "$(dirname "$0")"

CHROMIUM_PATH=${CHROMIUM_PATH:-/usr/bin/chromium}
export CHROMIUM_PATH
if [ ! -x "$CHROMIUM_PATH" ]; then
  echo "splash tests: no Chromium at $CHROMIUM_PATH; install it with 'apt-get install -y chromium'" >&2
  exit 1
fi
for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "splash tests: '$tool' not found (node >= 20 with npm is needed)" >&2
    exit 1
  fi
done

want=$(node -p "require('./package.json').devDependencies['playwright-core']")
have=$(node -p "try { require('./node_modules/playwright-core/package.json').version } catch { '' }")
if [ "$want" != "$have" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

exec node --test splash.test.mjs
