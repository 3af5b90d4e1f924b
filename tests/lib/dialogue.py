# SPDX-License-Identifier: MIT
"""The dialogue's texts, as the program writes them, for the Python tests.

A text with fields is a format: TEXT % (fields...).  head(TEXT) is its
fixed start, by which a line of a transcript is known."""

TITLE = b"Hash Table - Linear Probing (Practice - solved)\n"
SIZE_PROMPT = b"Enter an INTEGER SIZE for your hash table (ex M=10): "
BAD_SIZE = b"The table size must be an integer from 1 to 2147483647.\n"
RANGE = b"Your hash function will create values from zero to "  # then M - 1
WORD_PROMPT = b"Enter a key word to insert: "  # after an empty line

HASHED = b"Your key word hashed to %d\n"  # the home bucket
STORED = b"storing %s at location %d\n"  # the word, its home slot
COLLISION = b"COLLISION - %s collides with %s\n"  # the word, the one in its home slot
START_PROBING = b".... start probing \n"
CANDIDATE = b"Possible probe location = %d\n"
PROBE_STORED = b"Probe Succeeded: storing %s at location %d\n"  # the word, the candidate
LOAD_FACTOR = b"Table load factor = %s\n"  # the load factor's text
ABORT = (b"\n*** Abort infinite loop in hash table after %d collisions.  \n"
         b"Key %s not saved ***\n")  # the probe limit, the word


def head(text):
    """The fixed start of a text, before its first field."""
    return text.split(b"%", 1)[0]
