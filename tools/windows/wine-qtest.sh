#!/bin/sh
# ctest's launcher for the Windows suites: runs a Qt Test program under Wine
# and prints its log. A Windows program without a console has Qt Test write
# its log to the debugger (OutputDebugString), where ctest would not see it;
# -o FILE,txt writes it to a file instead.
#
#   wine-qtest.sh PROGRAM.exe [ARGUMENTS...]
#
# Wine leaves the QT_ variables out of a Windows program's environment, so
# the platform plugin the tests ask for (QT_QPA_PLATFORM) is passed as Qt's
# -platform argument.
set -u

log=$(mktemp)
trap 'rm -f "$log"' EXIT
platform=
[ -n "${QT_QPA_PLATFORM:-}" ] && platform="-platform $QT_QPA_PLATFORM"
status=0
# shellcheck disable=SC2086
wine "$@" $platform -o "Z:$log,txt" || status=$?
cat "$log"
exit $status
