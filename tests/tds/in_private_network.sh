#!/bin/sh
# Runs a command in a network namespace of its own, where the host name
# "servidor" is the loopback address and every port is free: the README's
# connection examples then run exactly as printed. Needs root (unshare).
set -eu
hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
printf '127.0.0.1 localhost servidor\n::1 localhost\n' > "$hosts"
unshare --mount --net sh -c 'mount --bind "$0" /etc/hosts && ip link set lo up && "$@"' "$hosts" "$@"
