#!/bin/sh
# ctest's launcher for the Windows suites: runs a Qt Test program under Wine
# and prints its log. A Windows program without a console has Qt Test write
# its log to the debugger (OutputDebugString), where ctest would not see it;
# -o FILE,txt writes it to a file instead.
#
#   wine-qtest.sh PROGRAM.exe [ARGUMENTS...]
#
# Wine leaves the QT_ variables out of a Windows program's environment, so
# QT_QPA_PLATFORM does not reach it: a suite with a GUI has its platform
# plugin in GS_WINE_PLATFORM, given to Qt as -platform (an argument a
# program without a GUI refuses).
set -u

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
if [ -n "${GS_WINE_PLATFORM:-}" ]; then
    wine "$@" -platform "$GS_WINE_PLATFORM" -o "Z:$log,txt" || status=$?
else
    wine "$@" -o "Z:$log,txt" || status=$?
fi
cat "$log"
exit $status
