# Sourced by the command-line tests: check() runs a command and fails the
# test unless it exits with the status and says the text expected.
fail=0
check() { # description, expected status, expected text in output, command...
  local what=$1 want=$2 text=$3
  shift 3
  out=$("$@" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: status $got (want $want), output:"; echo "$out" | head -5
    fail=1
  fi
}
