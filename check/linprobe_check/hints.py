# SPDX-License-Identifier: MIT
"""Hints: each rule, given where in linprobe's output a line differs and
the line that the program printed there, names the mistake that prints
exactly that line, or says nothing."""
import re

from .lines import Place, body, last_field, listing_fields, signed_remainder, single, split_lines
from .rules import PROBE_LIMIT, PROBE_STEP, SPACE, fold


def ordinal(number):
    ends = {1: "st", 2: "nd", 3: "rd"}
    return "%d%s" % (number, "th" if 10 <= number % 100 <= 20 else ends.get(number % 10, "th"))


STEP_RULE = "the k-th candidate is (home + %dk) mod M" % PROBE_STEP
LAST_CANDIDATE = ordinal(PROBE_LIMIT - 1)
HINTS = []


def hint_rule(rule):
    """Marks a function as a hint: given a Place and the line got (without
    its line end), the sentence naming the mistake that prints exactly that
    line there, or None.  Hints are tried in the order they are written."""
    HINTS.append(rule)
    return rule


def word_as_characters(word):
    """The character codes a program that decodes the word hashes: Python's
    ord() on str, Java's chars (UTF-16 units) from its default Scanner; each
    also with the codes 128 to 255, or every code from 128 up, less 256, as
    the byte rule of the folding hash, applied to characters, gives them."""
    readings = []
    for errors in ("replace", "surrogateescape"):
        text = word.decode("utf-8", errors)
        readings.append([ord(char) for char in text])
        units = text.encode("utf-16-le", "surrogatepass")
        readings.append([units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)])
    return readings + [[code - 256 if 128 <= code < limit else code for code in codes]
                       for limit in (256, float("inf")) for codes in readings]


def fold_codes(codes):
    """The folding sum of character codes taken as they are."""
    total = 0
    for i, code in enumerate(codes):
        total = (total + (code << (8 * (i % 4)))) & 0xFFFFFFFF
    return total


def only(sentences):
    """The one sentence that every explanation found gives, or None where
    there are none or several: a hint names a mistake only where no other
    mistake prints the same."""
    found = set(sentences)
    return found.pop() if len(found) == 1 else None


def numbers_after(place, head):
    """The numbers at the end of the program's later lines that begin with head."""
    found = []
    for line in place.after:
        tail = line[len(head):]
        if line.startswith(head) and re.fullmatch(rb"-?[0-9]+", tail):
            found.append(int(tail))
    return found


def signed_sum(word):
    total = fold(word)
    return total - (1 << 32) if total >= 1 << 31 else total


def plain_sum(word):
    return sum(byte - 256 if byte >= 128 else byte for byte in word) & 0xFFFFFFFF


def whole_lines(place, head, shown):
    """Whether the program's buckets are those of whole input lines: this
    one, from its start or from the word, and each later line that holds a
    word."""
    size = place.size
    if not any(shown == b"%d" % (fold(whole) % size)
               for whole in (place.line_of_word, place.rest_of_line)):
        return False
    lines = [line.lstrip(SPACE) for line in place.later_lines if line.strip(SPACE)]
    numbers = numbers_after(place, head)
    if len(numbers) > len(lines) + 1:  # one more: the last line stored again at the end
        return False
    return all(number in (fold(line) % size, fold(line.rstrip(SPACE)) % size)
               for line, number in zip(lines, numbers))


@hint_rule
def hash_hint(place, got):
    if place.word is None or place.index != place.first:
        return None
    head, tail = last_field(place.line(place.index))
    if tail != b"%d" % place.home or not got.startswith(head):
        return None
    shown = got[len(head):]
    size, word = place.size, place.word
    signed = signed_sum(word)
    of_abs = abs(signed) % size
    # (the sentence, the bucket that its mistake gives a word); the program's
    # later buckets rule out a mistake that would have given others.
    mistakes = [
        ("Your hash reads bytes 0x80 to 0xFF as 128 to 255; the folding hash counts "
         "each byte as a signed number, so these are -128 to -1.",
         lambda w: fold(w, signed_bytes=False) % size),
        ("Your hash adds the bytes as they are; the folding hash shifts byte i left by "
         "8 * (i mod 4) bits, so that the word is added in groups of four bytes.",
         lambda w: plain_sum(w) % size),
        ("Your slots are numbered from 1; they are numbered from 0 to M - 1, the "
         "remainder itself.", lambda w: fold(w) % size + 1),
        ("Your hash puts the first byte of each group highest; the folding hash shifts byte i "
         "left by 8 * (i mod 4) bits, so the first byte of each group of four is the lowest.",
         lambda w: fold(w, big_endian=True) % size),
    ]
    if signed < 0:
        # A remainder of 0 is that of the signed sum and of its abs() alike.
        as_signed = ("Your bucket comes from the folding sum read as a signed number (%s); the "
                     "sum is an unsigned 32-bit number: take the remainder of the sum as it is.")
        negative = ("Your bucket is negative: the folding sum is an unsigned 32-bit number, so "
                    "take its remainder modulo M in unsigned arithmetic.")
        zero = as_signed % "the remainder of a negative sum is 0 here, as is that of its abs()"
        mistakes += [
            (negative if signed_remainder(fold(word), size) else zero,
             lambda w: signed_remainder(fold(w), size)),
            (as_signed % "the remainder of its abs()" if of_abs else zero,
             lambda w: abs(signed_sum(w)) % size),
        ]
    for reading in range(len(word_as_characters(word))):
        mistakes.append(("Your hash adds characters; the folding hash adds the word's bytes, so "
                         "read the input as bytes (in Python sys.stdin.buffer, in Java an "
                         "InputStream), not as decoded text.",
                         lambda w, reading=reading:
                         fold_codes(word_as_characters(w)[reading]) % size))
    later = list(zip(place.later_words, numbers_after(place, head)))
    found = [sentence for sentence, bucket in mistakes
             if shown == b"%d" % bucket(word) and all(bucket(w) == n for w, n in later)]
    if place.line_of_word != word and whole_lines(place, head, shown):
        found.append("Your program hashes the whole input line as one word; a word ends at "
                     "the next space, tab or line end, and a line may hold several words.")
    return only(found)


def probe_rules():
    """Ways of computing candidates wrongly: (next candidate from the home
    slot, k and the last candidate; the hint; the step, for a step other
    than PROBE_STEP)."""
    step_from_last = ("Your candidates step from the last candidate; %s, always counted "
                      "from the home slot." % STEP_RULE)
    rules = [
        (lambda home, k, last, size: (last + PROBE_STEP * k) % size, step_from_last, None),
        (lambda home, k, last, size: (home + PROBE_STEP * k * k) % size,
         "Your candidates grow as %dk\u00b2, which is quadratic probing; %s."
         % (PROBE_STEP, STEP_RULE), None),
        (lambda home, k, last, size: (home + k * k) % size,
         "Your candidates grow as k\u00b2, which is quadratic probing; %s." % STEP_RULE, None),
        (lambda home, k, last, size: (home + PROBE_STEP * (k - 1)) % size,
         "Your first candidate is the home slot itself; the first candidate is home + %d, "
         "as %s." % (PROBE_STEP, STEP_RULE), None),
        (lambda home, k, last, size: home + PROBE_STEP * k - (size if home + PROBE_STEP * k >= size
                                                               else 0),
         "Your candidates wrap by one subtraction of M, which falls short once home + %dk "
         "is 2M or more; take the remainder modulo M." % PROBE_STEP, None),
    ]
    for step in range(1, 11):
        if step != PROBE_STEP:
            rules.append((lambda home, k, last, size, step=step: (home + step * k) % size,
                          None, step))
    return rules


def candidates_under(rule, place):
    """The candidates that rule gives, word after word, from the word of
    place on: each word's until a free one or the abort, as the later
    words, stored by that rule, fill the table."""
    table, found, size = list(place.table), [], place.size
    for n, word in enumerate([place.word] + place.later_words):
        home = place.home if n == 0 else fold(word) % size
        slot, last = home, home
        if table[home]:
            for k in range(1, PROBE_LIMIT):
                last = rule(home, k, last, size)
                found.append(last)
                if 0 <= last < size and not table[last]:
                    slot = last
                    break
            else:
                return found
        if not 0 <= slot < size:
            return found
        table[slot] = word
    return found


def step_sentence(steps):
    """The hint for candidates stepped by one of steps, which give the same here."""
    names = ["%d" % step for step in steps]
    named = names[0] if len(names) == 1 else ", ".join(names[:-1]) + " or " + names[-1]
    same = " (the same candidates modulo M)" if len(steps) > 1 else ""
    return "Your candidates step by %s%s; %s." % (named, same, STEP_RULE)


@hint_rule
def probe_hint(place, got):
    found = place.candidate(place.index)
    if found is None:
        return None
    k, _ = found
    head, _ = last_field(place.line(place.index))
    if not got.startswith(head) or not got[len(head):].isdigit():
        return None
    # The program's next candidates, up to its store, and those of the later
    # words tell mistakes apart: k\u00b2 and a step of 1 share their first.
    more, later, block = [], [], True  # this word's candidates after got, then later words'
    for line in place.after:
        tail = line[len(head):]
        if line.startswith(head) and tail.isdigit():
            (more if block else later).append(int(tail))
        else:
            block = False
    shown = [int(got[len(head):])] + more
    right = [(place.home + PROBE_STEP * j) % place.size for j in range(1, k)]
    texts, steps = [], []
    for rule, text, step in probe_rules():
        under = candidates_under(rule, place)
        after = under[k - 1 + len(shown):]
        if under[:k - 1] == right and under[k - 1:k - 1 + len(shown)] == shown \
                and after[:len(later)] == later[:len(after)]:
            if step:
                steps.append(step)
            else:
                texts.append(text)
    return only(texts + ([step_sentence(steps)] if steps else []))


@hint_rule
def probe_end_hint(place, got):
    """Where linprobe's candidates end: the store, or the abort."""
    last = place.candidate(place.index - 1)
    if last is None:
        return None
    k, _ = last
    head, _ = last_field(place.line(place.index - 1))
    if k == PROBE_LIMIT - 1 and body(place.line(place.index)) == b"":
        if got == head + b"%d" % ((place.home + PROBE_STEP * PROBE_LIMIT) % place.size):
            return ("Your program reports a %s candidate; the run aborts right after the "
                    "%s candidate line." % (ordinal(PROBE_LIMIT), LAST_CANDIDATE))
        return None
    if got == head + b"%d" % ((place.home + PROBE_STEP * (k + 1)) % place.size):
        return ("Your probe goes on past a free slot: candidate %d is free, and the word is "
                "stored in the first free candidate." % k)
    return None


@hint_rule
def early_abort_hint(place, got):
    found = place.candidate(place.index)
    if found is not None and found[0] == PROBE_LIMIT - 1 and got == b"":
        return ("Your run aborts before the %s candidate; it reports %d candidate lines, "
                "then aborts." % (LAST_CANDIDATE, PROBE_LIMIT - 1))
    return None


@hint_rule
def abort_hint(place, got):
    before = place.candidate(place.index - 2)
    if before is not None and before[0] == PROBE_LIMIT - 1:
        number = b"%d" % PROBE_LIMIT
        pattern = re.escape(body(place.line(place.index))).replace(number, rb"\d+")
        if re.fullmatch(pattern, got) and got != body(place.line(place.index)):
            return ("The abort message gives the probe counter as it stands at the abort, "
                    "%d." % PROBE_LIMIT)
    return None


@hint_rule
def listing_hint(place, got):
    line = place.line(place.index)
    fields = listing_fields(line, place.size)
    if fields is None:
        return None
    if got == body(line)[:-2]:
        return ("Your listing leaves out the last \", \": every slot, the last one too, is "
                "followed by a comma and a space.")
    if got == body(line)[:-1]:
        return ("Your listing ends in \",\" without its space: every slot, the last one too, "
                "is followed by a comma and a space.")
    stored = [field for field in fields if field]
    if got == b"".join(field + b", " for field in fields[:len(stored)]):
        return ("Your listing stops after as many slots as there are words; it shows all M "
                "slots, a free one as an empty field.")
    if got == b"".join(field + b", " for field in stored):
        return ("Your listing leaves out the free slots; each free slot shows as an empty "
                "field followed by \", \".")
    if place.word is not None and len(set(stored)) > 1 and got == b"".join(
            (place.word if field else b"") + b", " for field in fields):
        return ("Every taken slot of your listing shows the newest word: the slots share one "
                "buffer, so store a copy of each word in its slot.")
    return None


def java_float_string(value):
    """Java's Float.toString: the fewest digits that give the float back, at
    least one after the point, and E notation outside 10^-3 to 10^7."""
    for places in range(0, 9):
        text = "%.*e" % (places, value)
        if single(float(text)) == value:
            break
    mantissa, _, exponent = text.partition("e")
    digits, exponent = mantissa.replace(".", "").rstrip("0") or "0", int(exponent)
    if not 1e-3 <= value < 1e7:
        return "%s.%sE%d" % (digits[0], digits[1:] or "0", exponent)
    if exponent < 0:
        return "0." + "0" * (-exponent - 1) + digits
    whole = digits[:exponent + 1].ljust(exponent + 1, "0")
    return whole + "." + (digits[exponent + 1:] or "0")


@hint_rule
def load_factor_hint(place, got):
    fields = listing_fields(place.line(place.index - 1), place.size)
    if fields is None:
        return None
    head, tail = last_field(place.line(place.index))
    stored = sum(1 for field in fields if field)
    quotient = single(single(stored) / single(place.size))
    if tail != b"%g" % quotient or not got.startswith(head):
        return None
    shown, exact = got[len(head):], stored / place.size
    # The program's later load factors rule out what they do not fit.
    later = [line[len(head):] for line in place.after if line.startswith(head)]
    before = single(single(stored - 1) / single(place.size))
    readings = [
        (shown == b"%d" % (stored // place.size) and all(value.isdigit() for value in later),
         "Your load factor comes from an integer division; divide the number of stores by M "
         "in single-precision floating point."),
        (shown == b"%g" % before and later[:1] in ([], [b"%g" % quotient]),
         "Your load factor is worked out before the count grows: count the word just stored "
         "first, then divide by M."),
        (any(shown == form % (digits, value) for form in (b"%.*e", b"%.*E")
             for digits in range(0, 9) for value in (quotient, exact)),
         "Your load factor is in exponent notation (scientific); write it in the stream's "
         "default format, which uses an exponent only below 0.0001: at most six significant "
         "digits and no trailing zeros."),
        (shown == b"%g" % exact,
         "Your load factor is computed in double precision; the count and the division are "
         "single precision (float), and here that changes the last digit."),
        (any(shown == b"%.*f" % (digits, value) for digits in range(1, 7)
             for value in (quotient, exact)),
         "Your load factor is in fixed notation (printf's %.2f, or fixed with a precision); "
         "write it in the stream's default format, at most six significant digits and no "
         "trailing zeros."),
        (shown in (str(exact).encode(), java_float_string(quotient).encode()),
         "Your load factor is written as Python's str() or Java's Float.toString writes it; "
         "write it as printf's %g does: at most six significant digits, no trailing zeros."),
    ]
    return only(text for matches, text in readings if matches)


@hint_rule
def occupant_hint(place, got):
    if place.word is None or place.index != place.first + 1:
        return None
    occupant = place.table[place.home]
    line = body(place.line(place.index))
    if not occupant or not line.endswith(b" " + occupant):
        return None
    head = line[:-len(occupant)]
    start = line.find(place.word)
    if occupant != place.word and start >= 0 and got == line[:start] + occupant + \
            line[start + len(place.word):-len(occupant)] + place.word:
        return ("Your collision line has the two words swapped: it names the new word first, "
                "then the word stored in the home slot that it collides with.")
    named = got[len(head):]
    if got.startswith(head) and named and b" " not in named and named != occupant:
        if named == place.word:
            return ("Your collision line names the new word; it names the word already stored "
                    "in the home slot, which must keep its own copy of its word.")
        return ("Your collision line names the wrong word; it names the word stored in the "
                "home slot.")
    return None


def hint(expectation, index, got_line, after=()):
    """One sentence naming the mistake that would print got_line, or None;
    after, the program's lines that follow it, may rule mistakes out."""
    if index >= len(split_lines(expectation.graded)):
        return None
    place = Place(expectation, index, after)
    got = body(got_line) if got_line is not None else None
    for rule in HINTS:
        found = got is not None and rule(place, got)
        if found:
            return found
    return None


def size_line_hint(expectation, index, got, status):
    """For a program that ended with an error right after the size prompt,
    where the size's line holds words too: it read the whole line as the size."""
    if status in (None, 0) or expectation.words_from != 1 or len(expectation.starts) < 2:
        return None
    data, reads = expectation.scenario.data, expectation.reads
    prompt_line = expectation.graded[:reads[0]].count(b"\n")
    prompt = expectation.graded[expectation.graded.rfind(b"\n", 0, reads[0]) + 1:reads[0]]
    if index != prompt_line or got not in (None, prompt) or \
            b"\n" in data[expectation.starts[0]:expectation.starts[1]]:
        return None
    return ("Your program reads the whole first line as the size, which fails where words "
            "follow the size on its line: read the size as a number alone (std::cin >> M, "
            "Scanner.nextInt()), and the words after it on that line as words.")


def crash_hint(expectation, index):
    """For a crash: the word being stored when it came, if its sum is 2^31 or more."""
    if index >= len(split_lines(expectation.graded)):
        return None
    place = Place(expectation, index)
    if place.word is not None and signed_remainder(fold(place.word), place.size) < 0:
        return ("Your program stopped at a word whose folding sum is 2^31 or more; take the "
                "remainder of the unsigned sum, or the bucket comes out negative.")
    return None
