#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release >&2
exec build/kq-alpha/kq-alpha "$@"
