# SPDX-License-Identifier: MIT
"""linprobe-check, the command: the package linprobe_check beside this
file, as the build packs them into one runnable file."""
import sys

from linprobe_check.command import main

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
