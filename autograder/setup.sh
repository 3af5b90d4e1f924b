#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run once by the autograding service on its Ubuntu image, as root, when it
# builds the grader: Python 3 for linprobe-check, compilers for hand-ins in
# C++, C and Java, make and CMake for hand-ins that bring their own build.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    python3 g++ gcc make cmake default-jdk-headless
# An archive may drop the programs' modes on its way.
cd "$(dirname "$0")"
chmod +x linprobe linprobe-check run_autograder
