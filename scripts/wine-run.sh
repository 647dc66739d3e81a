#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix (the emulator of the cross build's tests).
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
