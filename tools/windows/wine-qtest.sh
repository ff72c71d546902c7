#!/bin/sh
# ctest's launcher for the Windows suites: runs a Qt Test program under Wine
# and prints its log. A Windows program without a console has Qt Test write
# its log to the debugger (OutputDebugString), where ctest would not see it;
# -o FILE,txt writes it to a file instead.
#
#   wine-qtest.sh PROGRAM.exe [ARGUMENTS...]
set -u

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
wine "$@" -o "Z:$log,txt" || status=$?
cat "$log"
exit $status
