#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run once by the autograding service on its Ubuntu image, as root, when it
# builds the grader: Python 3 for linprobe-check, compilers for hand-ins in
# C++, C and Java, make and CMake for hand-ins that bring their own build,
# and the unprivileged user that run_autograder runs hand-ins as.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    python3 g++ gcc make cmake default-jdk-headless
# The user that hand-ins are built and run as: no home, no login, no
# group but its own.
if ! id -u linprobe-student > /dev/null 2>&1; then
    useradd --system --user-group --no-create-home --shell /usr/sbin/nologin linprobe-student
fi
# An archive may drop the programs' modes on its way; the bundle is root's alone.
cd "$(dirname "$0")"
chmod +x linprobe linprobe-check run_autograder
chmod -R go-rwx .
