#!/usr/bin/env bash
# Installs the page's npm packages (web/package-lock.json) when web/node_modules is missing or older
# than the lock file. No browser is downloaded: the browser tests drive Debian's chromium.
set -euo pipefail
web="$(cd "$(dirname "$0")/../web" && pwd)"
stamp="$web/node_modules/.package-lock.json"
if [ -f "$stamp" ] && [ ! "$web/package-lock.json" -nt "$stamp" ] && [ -f "$web/node_modules/axe-core/axe.min.js" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  # Debian's nodejs comes without npm; a nodejs that bundles it needs nothing more.
  echo "install-web-deps: installing npm"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
fi
echo "install-web-deps: npm ci in $web"
cd "$web"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
