#!/usr/bin/env bash
# Sets up, builds and runs the simulator (arguments go to adrelay; none runs
# the built-in default scenario). `scripts/run.sh web [PORT]` builds the
# browser playground instead and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."

# python3 -c "$serve" PORT [FOLDER]: listens on 127.0.0.1:PORT and serves
# FOLDER, or with no folder only tries the port. The address is printed once
# the port is ours; a port that cannot be had is one line and status 2.
serve='
import functools, http.server, sys
port, folder = int(sys.argv[1]), (sys.argv[2:] or [None])[0]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    print(f"adrelay playground: cannot listen on 127.0.0.1:{port}: {e.strerror}", file=sys.stderr)
    sys.exit(2)
if folder is None:
    sys.exit(0)
print(f"adrelay playground: http://127.0.0.1:{port}/ (Ctrl+C stops it)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
'

if [ "${1:-}" = web ]; then
  port=${2-8000}
  if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "adrelay playground: \"$port\" is not a port number (1 to 65535)" >&2
    exit 2
  fi
  port=$((10#$port))
  # A port in use is told before the build, when python3 is there to try it.
  if command -v python3 >/dev/null; then python3 -c "$serve" "$port" || exit 2; fi
  scripts/setup.sh
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm >/dev/null
  exec python3 -c "$serve" "$port" build/wasm/playground
fi
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/tools/adrelay/adrelay "$@"
