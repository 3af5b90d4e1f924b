# SPDX-License-Identifier: MIT
"""What the Python tests of this folder share: the dialogue's texts
(dialogue), and running the program and taking its command line (program).
harness.sh is the same for the shell checks."""
