// SPDX-License-Identifier: MIT
// Reads linprobe's narration as it streams, and checks every line of it
// against the dialogue's rules: the size, each home slot (with the
// program's own hash, handed in), the occupant named in a collision, each
// candidate in order, the landing in the first free one, every field of
// every listing, each load factor and the abort.  It stops at the first
// line that breaks a rule and says which, keeping the table as it stood
// before that line.
//
// It is fed byte chunks split anywhere: the program's own output, a
// transcript saved from the page, or a terminal's text (a window's copy,
// script(1)'s typescript, a Windows console's), where what was typed is
// echoed after the prompt that waited for it.  It reads in two parts with
// one job each.  The splitter (Splitter) follows the program's own reading
// of its input: it knows every byte typed so far and how the program splits
// them into the size and the words, so after each prompt it knows whether
// an echo must follow, and what the program read there.  The checker
// (TranscriptReader, a state machine of named states) sees only what the
// program wrote, each prompt's line with what was read at it, and checks
// it against the rules; a line that breaks one is never taken for typed
// text.  Whether a run's text has echoes at all is settled at its first
// size prompt.
//
// No line is ever kept whole (a listing can be gigabytes, a word too):
// a line keeps its first HEAD_LIMIT and last TAIL_LIMIT bytes, and a word
// its first HEAD_LIMIT bytes, its length, a fingerprint of all its bytes,
// and its home slot.  A word never holds a space, so every narration line
// splits at its spaces while it streams.
//
// Takes nothing from the other files.  Gives view.js, page.js and the
// tests, to require("./transcript.js"): TranscriptReader, Opener, readFile,
// openedSentence, changesSince, newMirrorMark, ReaderMirror, moduleHash,
// foldArithmetic, reachable, wordAt, latin1, loadFactorText, counted, STEP,
// PROBE_LIMIT, TEXTS, LEFT_OUT, KEPT_STORES and KEPT_CANDIDATES.
"use strict";
(function (exports) {
  const HEAD_LIMIT = 1024;
  const TAIL_LIMIT = 64;
  const PREFIX = 64;           // bytes of a line read before it is classified
  const TOKENS_KEPT = 8;       // space-separated tokens of a line kept
  const HASH_PIECE = 1 << 16;  // bytes of a word hashed at a time
  const STEP = 5;              // the probe step
  const PROBE_LIMIT = 1000;    // the probe counter's value at the abort
  // What an opened transcript keeps for stepping through: beyond these,
  // lines are still checked, but their stores are left out of the view.
  const KEPT_STORES = 50000;
  const KEPT_CANDIDATES = 4000000;

  const TEXTS = {
    TITLE: "Hash Table - Linear Probing (Practice - solved)",
    SIZE_PROMPT: "Enter an INTEGER SIZE for your hash table (ex M=10): ",
    WORD_PROMPT: "Enter a key word to insert: ",
    RANGE: "Your hash function will create values from zero to ",
    BAD_SIZE: "The table size must be an integer from 1 to 2147483647.",
    NO_MEMORY: "Not enough memory for a table of ",
    NO_MEMORY_END: " slots.",
    HASHED: "Your key word hashed to ",
    COLLISION: "COLLISION - ",
    COLLIDES: " collides with ",
    START_PROBING: ".... start probing ",
    CANDIDATE: "Possible probe location = ",
    STORED: "storing ",
    PROBE_STORED: "Probe Succeeded: storing ",
    AT: " at location ",
    LOAD: "Table load factor = ",
    ABORT: `*** Abort infinite loop in hash table after ${PROBE_LIMIT} collisions.  `,
    ABORT_KEY: "Key ",
    NOT_SAVED: " not saved ***",
  };
  const T = TEXTS;
  const SIZE_PROMPT_BYTES = Uint8Array.from(T.SIZE_PROMPT, (c) => c.charCodeAt(0));
  const INT_MAX = 2147483647;
  // The page's own last line in a transcript it saved without the end of
  // the run: what follows it says what was left out.
  const LEFT_OUT = "[Left out by the page: ";

  function latin1(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    return text;
  }

  const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const isSpace = (b) => b === 32 || (b >= 9 && b <= 13);

  function gcd(a, b) {
    while (b) [a, b] = [b, a % b];
    return a;
  }

  // A count and what it counts, in the singular for one: "1 store",
  // "2 stores".
  const counted = (count, noun, plural = noun + "s") => `${count} ${count === 1 ? noun : plural}`;

  // A decimal number as the program writes one, or null.
  function decimal(text) {
    return /^(0|[1-9][0-9]{0,9})$/.test(text) ? Number(text) : null;
  }

  // ---- Load factor -------------------------------------------------------

  // The load factor as the program writes it: stores / M in single
  // precision, in the general format with six significant digits, rounded
  // half to even from the quotient's exact value, as printf does.
  function loadFactorText(stores, size) {
    const quotient = Math.fround(Math.fround(stores) / Math.fround(size));
    if (quotient === 0) return "0";
    // A float of this range has fewer than 100 significant digits, so this
    // is its exact value.
    const [exact, exponentText] = quotient.toExponential(99).split("e");
    const all = exact.replace(".", "");
    let digits = Array.from(all.slice(0, 6), Number);
    let power = Number(exponentText);
    const next = Number(all[6]);
    const rest = /[1-9]/.test(all.slice(7));
    if (next > 5 || (next === 5 && (rest || digits[5] % 2 === 1))) {
      let at = 5;
      while (at >= 0 && digits[at] === 9) digits[at--] = 0;
      if (at < 0) {
        digits = [1, 0, 0, 0, 0, 0];
        power += 1;
      } else {
        digits[at] += 1;
      }
    }
    const trim = (text) => (text.includes(".") ? text.replace(/\.?0+$/, "") : text);
    if (power < -4 || power >= 6) {
      const mantissa = trim(`${digits[0]}.${digits.slice(1).join("")}`);
      return `${mantissa}e${power < 0 ? "-" : "+"}${String(Math.abs(power)).padStart(2, "0")}`;
    }
    const plain = power < 0 ? "0." + "0".repeat(-power - 1) + digits.join("")
      : digits.slice(0, power + 1).join("") + "." + digits.slice(power + 1).join("");
    return trim(plain);
  }

  // ---- Words -------------------------------------------------------------

  // A word as it streams: its first bytes, its length, a fingerprint of all
  // of it (two multiplicative hashes, to tell words apart without keeping
  // them), and the program's fold of the pieces hashed so far.
  class WordAcc {
    constructor(hash) {
      this.hash = hash;
      this.head = new Uint8Array(64);
      this.length = 0;
      this.f1 = 0x811c9dc5;
      this.f2 = 0x01000193;
      this.piece = null;   // bytes not yet hashed, up to HASH_PIECE
      this.pieceLength = 0;
      this.folded = 0;     // the fold of the pieces before, modulo 2^32
      this.pieces = 0;
    }

    add(bytes, from, to) {
      for (let i = from; i < to; i++) {
        const b = bytes[i];
        this.f1 = Math.imul(this.f1 ^ b, 16777619);
        this.f2 = Math.imul(this.f2 + b, 2654435761) ^ (this.f2 >>> 15);
      }
      const headRoom = Math.min(to, from + HEAD_LIMIT - this.length);
      if (headRoom > from) {
        const need = this.length + headRoom - from;
        if (need > this.head.length) {
          const grown = new Uint8Array(Math.min(HEAD_LIMIT, Math.max(need, this.head.length * 4)));
          grown.set(this.head.subarray(0, this.length));
          this.head = grown;
        }
        this.head.set(bytes.subarray(from, headRoom), this.length);
      }
      this.length += to - from;
      if (this.length > HEAD_LIMIT && this.hash) this.keepForHash(bytes, from, to);
    }

    // A word longer than its head is hashed in pieces of HASH_PIECE bytes,
    // a multiple of four, so that the folds of the pieces add up to the
    // word's (the fold adds the word up in groups of four bytes).
    keepForHash(bytes, from, to) {
      if (this.piece === null) {
        this.piece = new Uint8Array(HASH_PIECE);
        const before = this.length - (to - from);
        this.piece.set(this.head.subarray(0, Math.min(before, HEAD_LIMIT)));
        this.pieceLength = Math.min(before, HEAD_LIMIT);
        if (before > HEAD_LIMIT) return; // cannot happen: the head fills first
      }
      while (from < to) {
        const taken = Math.min(to - from, HASH_PIECE - this.pieceLength);
        this.piece.set(bytes.subarray(from, from + taken), this.pieceLength);
        this.pieceLength += taken;
        from += taken;
        if (this.pieceLength === HASH_PIECE) {
          this.folded = (this.folded + this.hash.fold(this.piece)) >>> 0;
          this.pieces++;
          this.pieceLength = 0;
        }
      }
    }

    // The word as the reader keeps it, with the fingerprint of the word
    // and a comma, which is its field in a listing.
    done() {
      const bytes = this.head.slice(0, Math.min(this.length, HEAD_LIMIT));
      const f1 = Math.imul(this.f1 ^ 44, 16777619);
      const f2 = Math.imul(this.f2 + 44, 2654435761) ^ (this.f2 >>> 15);
      return { bytes, length: this.length, print: `${this.length}:${this.f1 >>> 0}:${this.f2 >>> 0}`,
        field: `${this.length + 1}:${f1 >>> 0}:${f2 >>> 0}` };
    }

    // The word's home slot in a table of size slots, by the program's hash.
    home(size) {
      const hash = this.hash;
      if (this.length <= HEAD_LIMIT) return hash.bucket(this.head.subarray(0, this.length), size);
      if (this.pieces === 0) return hash.bucket(this.piece.subarray(0, this.pieceLength), size);
      return hash.bucket(foldingTo(this.sum()), size);
    }

    // The program's fold of the whole word.
    sum() {
      const hash = this.hash;
      if (this.length <= HEAD_LIMIT) return hash.fold(this.head.subarray(0, this.length));
      return (this.folded + hash.fold(this.piece.subarray(0, this.pieceLength))) >>> 0;
    }

    // The word as the reader keeps it, with its fold when the reader has
    // the program's hash: the word's own bytes may not all be kept.
    withSum() {
      const word = this.done();
      if (this.hash) word.sum = this.sum();
      return word;
    }
  }

  // How a word folds into its home slot, as the program's own fold and
  // hash give it, for the page to show: the word's first groups of four
  // bytes with what each adds to the sum, how many groups it left out, the
  // sum modulo 2^32 and its remainder modulo size.  A group's bytes are at
  // a multiple of four, so the fold of the group alone is what it adds.
  // Null when the sum is not known (a long word read without the hash).
  function foldArithmetic(word, size, hash, most = 4) {
    const whole = word.length <= word.bytes.length;
    const sum = word.sum !== undefined ? word.sum : whole ? hash.fold(word.bytes) : null;
    if (sum === null) return null;
    const groups = [];
    for (let at = 0; at < word.bytes.length && groups.length < most; at += 4) {
      const bytes = word.bytes.subarray(at, Math.min(at + 4, word.bytes.length));
      groups.push({ bytes: Array.from(bytes), value: hash.fold(bytes) });
    }
    const home = whole ? hash.bucket(word.bytes, size) : hash.bucket(foldingTo(sum), size);
    return { groups, leftOut: Math.ceil(word.length / 4) - groups.length, sum, size, home };
  }

  // The four bytes whose fold is sum, so that the program's own hash
  // reduces a long word's sum: each byte counts as signed, so the bytes are
  // the digits of sum in base 256 taken from -128 to 127.
  function foldingTo(sum) {
    const bytes = new Uint8Array(4);
    let rest = sum;
    for (let i = 0; i < 4; i++) {
      let digit = rest % 256;
      if (digit >= 128) digit -= 256;
      bytes[i] = digit & 0xff;
      rest = (rest - digit) / 256;
    }
    return bytes;
  }

  const sameWord = (a, b) => a.print === b.print && a.bytes.every((byte, i) => b.bytes[i] === byte);

  // Bytes for a sentence, at most `most` of them: UTF-8 shows as its
  // letters, a byte that is no part of a letter and a control character as
  // "?".  A letter is not cut in two at the end.
  const utf8 = new TextDecoder("utf-8");
  function readable(bytes, most) {
    let end = Math.min(bytes.length, most);
    if (end < bytes.length) {
      let start = end;
      while (start > 0 && end - start < 3 && (bytes[start] & 0xc0) === 0x80) start--;
      if (start < end && (bytes[start] & 0xc0) === 0xc0) end = start;
    }
    return utf8.decode(bytes.subarray(0, end)).replace(/[\x00-\x1f\x7f-\x9f\ufffd]/g, "?");
  }

  // A word inside a quote of a sentence: its first bytes, "…" when cut.
  const inner = (word) => readable(word.bytes, 40) + (word.length > 40 ? "…" : "");
  // Its length, after the closing quote, when it was cut.
  const lengthNote = (word) => (word.length > 40 ? ` (a word of ${word.length} bytes)` : "");
  // A word for a sentence, quoted.
  const quoted = (word) => `“${inner(word)}”${lengthNote(word)}`;

  // ---- Lines -------------------------------------------------------------

  // One line as it streams, after its prompt if it has one: its head, its
  // tail, its length, its first tokens between single spaces, and how many
  // whitespace-separated tokens it holds (as the program would read them).
  class LineAcc {
    constructor(hash) {
      this.hash = hash;
      // Most lines are short, and a small array is cheap to make: the head
      // grows to HEAD_LIMIT only for a long line.
      this.head = new Uint8Array(64);
      this.headLength = 0;
      this.tail = new Uint8Array(TAIL_LIMIT);
      this.tailLength = 0;
      this.length = 0;
      this.tokens = [new WordAcc(hash)];
      this.spaces = 0;
      this.words = 0;
      this.inWord = false;
    }

    knownAhead() {
      return 0;
    }

    add(bytes, from, to) {
      const piece = bytes.subarray(from, to);
      if (this.headLength < HEAD_LIMIT) {
        const taken = piece.subarray(0, HEAD_LIMIT - this.headLength);
        const need = this.headLength + taken.length;
        if (need > this.head.length) {
          const grown = new Uint8Array(Math.min(HEAD_LIMIT, Math.max(need, this.head.length * 4)));
          grown.set(this.head.subarray(0, this.headLength));
          this.head = grown;
        }
        this.head.set(taken, this.headLength);
        this.headLength += taken.length;
      }
      if (piece.length >= TAIL_LIMIT) {
        this.tail.set(piece.subarray(piece.length - TAIL_LIMIT));
        this.tailLength = TAIL_LIMIT;
      } else {
        const kept = Math.min(this.tailLength, TAIL_LIMIT - piece.length);
        this.tail.copyWithin(0, this.tailLength - kept, this.tailLength);
        this.tail.set(piece, kept);
        this.tailLength = kept + piece.length;
      }
      this.length += piece.length;
      let start = from;
      for (let i = from; i < to; i++) {
        const b = bytes[i];
        const space = isSpace(b);
        if (!space && !this.inWord) this.words++;
        this.inWord = !space;
        if (b !== 32) continue;
        if (this.spaces < TOKENS_KEPT) {
          this.tokens[this.tokens.length - 1].add(bytes, start, i);
          if (this.tokens.length < TOKENS_KEPT) this.tokens.push(new WordAcc(this.hash));
        }
        this.spaces++;
        start = i + 1;
      }
      if (this.spaces < TOKENS_KEPT) this.tokens[this.tokens.length - 1].add(bytes, start, to);
    }

    done() {
      const whole = this.length <= HEAD_LIMIT;
      return {
        text: latin1(this.head.subarray(0, this.headLength)),
        tail: latin1(this.tail.subarray(0, this.tailLength)),
        length: this.length,
        whole,
        tokens: this.tokens.slice(0, this.spaces + 1),
        spaces: this.spaces,
        words: this.words,
      };
    }
  }

  // What a line says, for a sentence: its prompt when the prompt is on
  // it, and the first 80 bytes after it, where the program's answer is, so
  // that a range line after the size prompt is quoted with its number.
  function shown(line) {
    const prompt = line.prompt && line.promptOnLine !== false ? line.prompt : "";
    const text = readable(bytesOf(prompt + line.text), prompt.length + 80);
    return line.length > 80 ? `“${text}…”` : `“${text}”`;
  }

  // Spaces at the end of a text are not seen inside quotes: a line that is
  // the text the rule gives without them says so in words.
  function missingSpaces(line, expected) {
    if (!expected || !line.whole || line.listing) return "";
    const text = (line.prompt && line.promptOnLine !== false ? line.prompt : "") + line.text;
    const kept = expected.replace(/ +$/, "");
    const missing = expected.length - kept.length;
    if (missing === 0 || !(text === kept || (text.startsWith(kept) && !text.startsWith(expected)))) return "";
    return text === kept ? ` (the line lacks the ${missing === 1 ? "space" : `${missing} spaces`} at the end of that text)`
      : ` (the line lacks the space after “${kept.split(" ").pop()}”)`;
  }

  // ---- Listings ----------------------------------------------------------

  // Checks a listing line against the table as it streams: free slots are
  // ", ", taken ones their word then ", ", and the line ends after M of them.
  // Unchecked, it only measures the line (the live view reads the program's
  // own output, where a listing of a large table is most of the bytes): its
  // length is the table's, two bytes a slot and the stored words, so the
  // reader skips over it to the line end instead of searching for it.
  class ListingCheck {
    constructor(run, checked = true) {
      this.current = run;
      this.checked = checked;
      this.slot = 0;         // the field being read
      this.next = 0;         // index into run.sorted of the next taken slot
      this.pair = 0;         // in a free field: 0 before its comma, 1 before its space
      this.word = null;      // the field of a taken slot, as it streams
      this.last = -1;        // its last byte, held back: the comma, at its end
      this.fault = null;
      this.spaceMissing = false; // the table's listing but for the space at its end
      this.length = 0;
      this.tail = "";
      this.whole = 2 * run.size + run.wordBytes; // the table's listing, in bytes
    }

    // Bytes of the line still to come that hold no line end, as far as the
    // table says: only an unchecked listing trusts it.
    knownAhead() {
      return this.checked ? 0 : Math.max(0, this.whole - this.length);
    }

    expected(slot) {
      const taken = this.current.sorted;
      return this.next < taken.length && taken[this.next] === slot ? this.current.slotWord.get(slot) : null;
    }

    fail(what) {
      if (this.fault) return;
      this.fault = what;
      this.faultSlot = this.slot;
    }

    add(bytes, from, to) {
      this.length += to - from;
      this.tail = (this.tail + latin1(bytes.subarray(Math.max(from, to - 2), to))).slice(-2);
      if (!this.checked) return;
      if (this.goesOn) return this.countFields(bytes, from, to);
      if (this.word !== null) this.wordFrom = from;
      const size = this.current.size;
      for (let i = from; i < to && !this.fault; i++) {
        const b = bytes[i];
        if (this.slot >= size) {
          this.fail(`it goes on after the table's ${counted(size, "field")}`);
          this.goesOn = true;
          return this.countFields(bytes, i, to);
        }
        if (this.word === null && this.expected(this.slot)) {
          this.word = new WordAcc(null);
          this.wordFrom = i;
        }
        if (this.word !== null) {
          if (b !== 32) continue;
          this.word.add(bytes, this.wordFrom, i);
          this.endWord();
          continue;
        }
        if (b !== (this.pair === 0 ? 44 : 32)) {
          this.fail(`field ${this.slot} is not empty, but slot ${this.slot} is free`);
          return;
        }
        if (this.pair === 1) this.slot++;
        this.pair ^= 1;
      }
      if (this.word !== null && !this.fault) {
        this.word.add(bytes, this.wordFrom, to);
      }
    }

    // Past the table's last field, the fields are only counted: a word
    // holds no space, so each field ends at one.
    countFields(bytes, from, to) {
      for (let at = bytes.indexOf(32, from); at >= 0 && at < to; at = bytes.indexOf(32, at + 1)) this.slot++;
    }

    // How many fields the listing has, when it ends where a field does;
    // null when it does not.
    fields() {
      if (!this.checked || !this.tail.endsWith(", ")) return null;
      if (this.goesOn) return this.slot;
      return this.fault || this.word !== null || this.pair === 1 ? null : this.slot;
    }

    // Whether a field is held, the word in its slot, and a comma.
    isHeld(field, held) {
      return field.print === held.field && held.bytes.every((byte, i) => field.bytes[i] === byte);
    }

    // A taken slot's field is its word and a comma, up to the space.
    endWord() {
      const held = this.expected(this.slot);
      if (!this.isHeld(this.word.done(), held)) this.fail(`field ${this.slot} is not ${quoted(held)}, the word in slot ${this.slot}`);
      this.word = null;
      this.next++;
      this.slot++;
    }

    // The fault, or null when the listing was the table.
    done() {
      const size = this.current.size;
      if (!this.checked) {
        if (this.length === this.whole) return null;
        const lacksSpace = this.length === this.whole - 1 && this.tail.endsWith(",");
        return `it is ${counted(this.length, "byte")} long, where the table's is ${this.whole}` +
          (lacksSpace ? ", and it lacks the space at its end" : "");
      }
      if (this.fault) return this.fault;
      this.faultSlot = this.slot;
      const lacksSpace = "it lacks the space at its end: every field, the last one too, ends in a comma and a space";
      if (this.word !== null) {
        // The line ended in the middle of a field: the last one, whole but
        // for its space, is the table's listing without the space at its end.
        const whole = this.slot === size - 1 && this.isHeld(this.word.done(), this.expected(this.slot));
        this.word = null;
        this.spaceMissing = whole;
        return whole ? lacksSpace : `it ends inside field ${this.slot}, before the comma and the space that end a field`;
      }
      if (this.pair === 1 && this.slot === size - 1) {
        this.spaceMissing = true;
        return lacksSpace;
      }
      const missing = (from) => (from === size - 1 ? `field ${from} is missing` : `fields ${from} to ${size - 1} are missing`);
      if (this.pair === 1)
        return `field ${this.slot} ends in a comma without the space after it, and ${missing(this.slot + 1)}`;
      if (this.slot < size) return `it has ${this.slot} of the table's ${counted(size, "field")}: ${missing(this.slot)}`;
      this.faultSlot = undefined;
      return null;
    }
  }

  // ---- Runs and stores ---------------------------------------------------

  // Runs of neighbouring taken slots, kept as a map from each run's first
  // slot to its last and back: a store joins at most its two neighbours.
  function noteRun(run, slot) {
    const leftStart = run.runStartOf.get(slot - 1);
    const rightEnd = run.runEndOf.get(slot + 1);
    const start = leftStart === undefined ? slot : leftStart;
    const end = rightEnd === undefined ? slot : rightEnd;
    if (leftStart !== undefined) run.runStartOf.delete(slot - 1);
    if (rightEnd !== undefined) run.runEndOf.delete(slot + 1);
    run.runEndOf.set(start, end);
    run.runStartOf.set(end, start);
    run.runs += 1 - (leftStart !== undefined) - (rightEnd !== undefined);
    run.longest = Math.max(run.longest, end - start + 1);
  }

  function newRun(index) {
    return {
      index,
      size: null,          // M, once the range line has come
      steps: [],           // every store kept, and the abort, in order
      slotStep: new Map(), // taken slot -> the kept step that stored into it
      slotWord: new Map(), // taken slot -> its word, while the run is read
      sorted: [],          // the taken slots in order, while the run is read
      runStartOf: new Map(),
      runEndOf: new Map(),
      runs: 0,
      longest: 0,
      stores: 0,
      wordBytes: 0,        // the stored words' bytes, all told
      candidates: 0,
      takenByRemainder: [],
      aborted: false,
      ended: false,
      status: null,
    };
  }

  // Probing wraps from the last slot to slot 0, so a run that reaches the
  // last slot goes on in one that starts at slot 0.
  function stats(run) {
    let runs = run.runs;
    let longest = run.longest;
    const firstEnd = run.runEndOf.get(0);
    const lastStart = run.runStartOf.get(run.size - 1);
    if (firstEnd !== undefined && lastStart !== undefined && firstEnd !== run.size - 1) {
      runs -= 1;
      longest = Math.max(longest, firstEnd + 1 + run.size - lastStart);
    }
    return { taken: run.stores, runs, longest, candidates: run.candidates, words: run.stores + (run.aborted ? 1 : 0) };
  }

  // The candidates of a word reach the slots that leave its home slot's
  // remainder modulo gcd(STEP, M): all of them when that is 1.
  function reachable(size, home, slot) {
    const g = gcd(STEP, size);
    return slot % g === home % g;
  }

  // The word in slot as the table stood after the first count steps of
  // run, or null when it was free then.
  function wordAt(run, slot, count) {
    const step = run.slotStep.get(slot);
    return step !== undefined && step < count ? run.steps[step].word : null;
  }

  function insertSorted(list, value) {
    let low = 0;
    let high = list.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (list[middle] < value) low = middle + 1;
      else high = middle;
    }
    list.splice(low, 0, value);
  }

  // ---- Typed text --------------------------------------------------------
  //
  // In a page's transcript and in a terminal's text, what was typed is
  // echoed after the prompt that waited for it, up to its line end.  The
  // reader does not guess which text that is: it follows the program's own
  // reading of its input.  It knows every byte typed so far and how the
  // program splits them into the size and the words, so after each prompt
  // it knows whether the program waits (an echo follows) or reads what is
  // left (no echo: its answer follows on the prompt's line).  A line sent
  // with Ctrl-D has no line end: whatever comes next follows it on its
  // line, the program's answer or what is typed on.

  // How readSize takes a typed word: an optional sign, then digits, up to
  // the first byte that cannot continue them.
  const SizeRead = Object.freeze({ START: 0, SIGN: 1, DIGITS: 2, DONE: 3 });

  // A word typed, as it streams: the word, and what readSize makes of it
  // when it is read as the size; the bytes after the digits stay unread,
  // and are the word the program reads next.
  class TypedToken {
    constructor(hash) {
      this.hash = hash;
      this.word = new WordAcc(hash);
      this.sizeRead = SizeRead.START;
      this.negative = false;
      this.value = 0;
      this.rest = null;
    }

    add(bytes, from, to) {
      this.word.add(bytes, from, to);
      let at = from;
      for (; at < to && this.sizeRead !== SizeRead.DONE; at++) {
        const b = bytes[at];
        if (this.sizeRead === SizeRead.START && (b === 43 || b === 45)) {
          this.negative = b === 45;
          this.sizeRead = SizeRead.SIGN;
        } else if (b >= 48 && b <= 57) {
          this.value = Math.min(this.value * 10 + (b - 48), INT_MAX + 1);
          this.sizeRead = SizeRead.DIGITS;
        } else {
          if (this.sizeRead === SizeRead.DIGITS) this.rest = new WordAcc(this.hash);
          this.sizeRead = SizeRead.DONE;
          break;
        }
      }
      if (this.rest && at < to) this.rest.add(bytes, at, to);
    }

    // { word, size, rest }: size 0 is what the program refuses.
    done() {
      const digits = this.sizeRead === SizeRead.DIGITS || this.rest !== null;
      const size = digits && !this.negative && this.value <= INT_MAX ? this.value : 0;
      return { word: this.word.withSum(), size, rest: this.rest ? this.rest.withSum() : null };
    }
  }

  // Finds a text in bytes as they stream, where it may begin in one piece
  // and end in another (by the failure function of Knuth, Morris and
  // Pratt).
  class Finder {
    constructor(text) {
      this.text = bytesOf(text);
      this.fail = new Int32Array(this.text.length);
      for (let i = 1, k = 0; i < this.text.length; i++) {
        while (k > 0 && this.text[i] !== this.text[k]) k = this.fail[k - 1];
        if (this.text[i] === this.text[k]) k++;
        this.fail[i] = k;
      }
      this.matched = 0;
    }

    // The index just past the text's end in bytes from..to, or -1.
    find(bytes, from, to) {
      const text = this.text;
      for (let i = from; i < to; i++) {
        let k = this.matched;
        while (k > 0 && bytes[i] !== text[k]) k = this.fail[k - 1];
        if (bytes[i] === text[k]) k++;
        this.matched = k;
        if (k === text.length) return i + 1;
      }
      return -1;
    }
  }

  // A typed line as it streams: its text, as a line of the program's would
  // keep it, and its words (TypedTokens), split at whitespace as the
  // program splits them.  Its last HOLD bytes are split only when it ends:
  // a line sent with Ctrl-D may end with the program's answer, which is no
  // typed text and is cut off.  carried: the last word of a line sent
  // without its line end, which the program was still reading when it
  // waited, and which this line's first bytes go on with.  until: a
  // prompt that may follow the typed text on its line, where the line
  // ends.
  const HOLD = TAIL_LIMIT;
  class TypedLine {
    constructor(hash, carried = null, until = null) {
      this.hash = hash;
      this.text = new LineAcc(null);
      this.tokens = carried ? [carried] : [];
      this.token = carried;
      this.held = new Uint8Array(HOLD);
      this.heldLength = 0;
      this.until = until ? new Finder(until) : null;
    }

    knownAhead() {
      return 0;
    }

    // Takes bytes up to the end of the prompt it looks for, if it comes:
    // the index past it, else -1.
    add(bytes, from, to) {
      const found = this.until ? this.until.find(bytes, from, to) : -1;
      if (found >= 0) to = found;
      this.take(bytes, from, to);
      return found;
    }

    take(bytes, from, to) {
      this.text.add(bytes, from, to);
      const over = this.heldLength + (to - from) - HOLD;
      if (over > 0) {
        const fromHeld = Math.min(over, this.heldLength);
        this.split(this.held, 0, fromHeld);
        this.held.copyWithin(0, fromHeld, this.heldLength);
        this.heldLength -= fromHeld;
        this.split(bytes, from, from + over - fromHeld);
        from += over - fromHeld;
      }
      this.held.set(bytes.subarray(from, to), this.heldLength);
      this.heldLength += to - from;
    }

    split(bytes, from, to) {
      let start = from;
      for (let i = from; i < to; i++) {
        const space = isSpace(bytes[i]);
        if (space && this.token) {
          this.token.add(bytes, start, i);
          this.token = null;
        } else if (!space && !this.token) {
          this.token = new TypedToken(this.hash);
          this.tokens.push(this.token);
          start = i;
        }
      }
      if (this.token) this.token.add(bytes, start, to);
    }

    // What was typed: the whole line, or all but its last cut bytes, the
    // program's answer, which a line sent without its line end may end
    // with.  { tokens, open, unfinished }: open, sent without its line
    // end; unfinished, its last word not ended by whitespace either, so
    // that what is sent next may go on with it.  A line cut may still be
    // read whole (done() again).
    done(cut = 0) {
      const upTo = this.heldLength - cut;
      this.split(this.held, 0, upTo);
      this.held.copyWithin(0, upTo, this.heldLength);
      this.heldLength = cut;
      return { tokens: this.tokens.slice(), open: cut > 0, unfinished: cut > 0 && this.token !== null };
    }
  }

  // The first size prompt's line, read both ways until the next line says
  // which was right: as the program's answer and as typed text.
  class BothWays {
    constructor(hash) {
      this.program = new LineAcc(hash);
      this.typed = new TypedLine(hash);
    }

    knownAhead() {
      return 0;
    }

    add(bytes, from, to) {
      this.program.add(bytes, from, to);
      this.typed.add(bytes, from, to);
    }
  }

  // What was typed and the program has not read yet, the words of each
  // typed line (each { token, rest }: rest, only what follows the digits
  // of a size taken from it is left), and the program's three ways of
  // reading it.  A line sent without its line end (Ctrl-D in the middle of
  // a line) goes on with what is sent next: the program reading its last
  // word, when no whitespace ended it, waits for more of it, and dropping
  // the rest of a refused size's line waits for its line end.
  class InputQueue {
    constructor() {
      this.lines = [];
      this.sizeLine = null; // the line the last size was read from
    }

    push(typing) {
      this.lines.push({ entries: typing.tokens.map((token) => ({ token, rest: false })), next: 0,
        open: typing.open, unfinished: typing.unfinished });
    }

    // What is sent after a line without its line end goes on with it: its
    // first word is the one carried on.
    goOn(line, typing) {
      for (const token of typing.tokens.slice(1)) line.entries.push({ token, rest: false });
      line.open = typing.open;
      line.unfinished = typing.unfinished;
    }

    // The line of the next word; null when the program must wait.
    nextLine() {
      while (this.lines.length > 0 && this.lines[0].next === this.lines[0].entries.length &&
        this.lines[0] !== this.sizeLine) this.lines.shift();
      return this.lines.find((line) => line.next < line.entries.length) || null;
    }

    // Whether the next word is one that what is sent next may go on with.
    unfinished(line) {
      return line.unfinished && line.next === line.entries.length - 1;
    }

    // { word }; { carry } when the program waits in the middle of the word;
    // null when it waits for one.
    readWord() {
      const line = this.nextLine();
      if (!line) return null;
      const entry = line.entries[line.next];
      if (this.unfinished(line)) return { carry: { line, entry } };
      line.next++;
      const read = entry.token.done();
      return { word: entry.rest ? read.rest : read.word };
    }

    // { size }, 0 when refused; { carry } when the program waits in the
    // middle of its sign and digits; null when it waits for one.
    readSize() {
      const line = this.nextLine();
      if (!line) return null;
      const entry = line.entries[line.next];
      if (this.unfinished(line) && entry.token.sizeRead !== SizeRead.DONE) return { carry: { line, entry } };
      const read = entry.token.done();
      if (read.size > 0 && read.rest) line.entries[line.next] = { token: entry.token, rest: true };
      else line.next++;
      this.sizeLine = line;
      return { size: read.size };
    }

    // After a refused size the program drops the rest of its line; true
    // when the line was sent without its line end, so that the program
    // waits for it.
    dropLine() {
      const at = this.lines.indexOf(this.sizeLine);
      const waits = at >= 0 && this.lines[at].open;
      if (at >= 0) this.lines.splice(0, at + 1);
      this.sizeLine = null;
      return waits;
    }
  }

  const promptOf = (start) => [T.SIZE_PROMPT, T.WORD_PROMPT].find((prompt) => start.startsWith(prompt)) || null;
  // A text without the spaces at its end, as a copy that drops them has it.
  const dropSpaces = (text) => text.replace(/ +$/, "");
  // The prompt whose text, but for its space, is the whole line: a prompt
  // with nothing typed after it, in a copy without the spaces at line ends.
  const barePromptOf = (line) => [T.SIZE_PROMPT, T.WORD_PROMPT].find((prompt) => line === dropSpaces(prompt)) || null;
  // A bare prompt's line, as a sentence quotes it.
  const barePromptLine = (line, prompt) =>
    ({ ...line, prompt: null, text: dropSpaces(prompt), length: dropSpaces(prompt).length, whole: true });
  const promptRule = (prompt) => ({ rule: `the ${prompt === T.SIZE_PROMPT ? "size" : "word"} prompt “${prompt}”`, expected: prompt });
  const STATUS_LINE = /^\[exit status -?[0-9]+\]$/;

  // The program's answer to what it read at prompt, where it ends a typed
  // line after what was typed: a line sent with Ctrl-D has no line end, so
  // the answer follows the typed text on its line.  text is the line, or
  // the last bytes of a long one, which hold any answer; least, the bytes
  // typed before the answer at the least.  { at (in text), start, text,
  // number } or null.
  function answerAtEnd(line, prompt, least) {
    const text = line.whole ? line.text : line.tail;
    const shapes = prompt === T.WORD_PROMPT ? [[T.HASHED, /^(0|[1-9][0-9]{0,9})$/]]
      : [[T.RANGE, /^(-?[0-9]{1,10})$/], [T.BAD_SIZE, /^$/], [T.NO_MEMORY, /^([1-9][0-9]{0,9}) slots\.$/]];
    for (const [start, rest] of shapes) {
      const at = text.lastIndexOf(start);
      const found = at >= 0 && line.length - (text.length - at) >= least ? rest.exec(text.slice(at + start.length)) : null;
      if (found)
        return { at, cut: text.length - at, start, text: text.slice(at), number: found[1] === undefined ? null : Number(found[1]) };
    }
    return null;
  }

  // Whether a line that starts with start is the program's answer to what
  // it read at prompt: for a word its home slot, for a size the range line
  // or a refusal.
  function answers(start, prompt) {
    if (prompt === T.WORD_PROMPT) return start.startsWith(T.HASHED);
    return start.startsWith(T.RANGE) || start.startsWith(T.BAD_SIZE) || start.startsWith(T.NO_MEMORY);
  }

  // Whether a line that starts with text, which may be only the first
  // bytes after a prompt, is a refusal of a size.
  const refuses = (text) => text.length > 0 &&
    [T.BAD_SIZE, T.NO_MEMORY].some((refusal) => text.startsWith(refusal) || refusal.startsWith(text));

  // A line, typed where the program waited, that may instead say the run
  // ended there; the line after it settles which.
  function markerOf(line, phase, afterPrompt) {
    if (!line.whole) return /\^C$/.test(line.tail) ? "interrupt" : null;
    const text = line.text;
    if (phase === Phase.WAITING && text === "^Z") return "end of input"; // a Windows console's Ctrl-Z
    if (/\^C$/.test(text)) return "interrupt";
    if (afterPrompt) return null;
    if (isTitle(line)) return "title";
    if (STATUS_LINE.test(text) || text.startsWith(LEFT_OUT) || (phase === Phase.WAITING && isTerminalLine(line)))
      return "after the run";
    return null;
  }

  // Where, in a run, the splitter is.
  const Phase = Object.freeze({
    NO_RUN: "no run",             // between runs: every line is the program's, or the page's
    UNDECIDED: "undecided",       // a run before its first size prompt
    FIRST_PROMPT: "first prompt", // the first size prompt's line, read both ways
    NO_ECHO: "no echo",           // a run without echo: every line is the program's
    OUTPUT: "output",             // echo: the program writes
    WAITING: "waiting",           // echo: the program waits, and nothing typed is left
    ANSWER: "answer",             // echo: the program has read, its answer comes next
    INPUT_ENDED: "input ended",   // echo: the next line ends the prompt's, as the input ended there
    DROPPING: "dropping",         // echo: the program drops the rest of a refused size's line, and waits for its line end
    DROPPED: "dropped",           // echo: it has dropped it, and the size prompt comes next
  });

  // The first of the reader's two parts: it splits the text into what was
  // typed and what the program wrote, and hands the program's lines to the
  // checker, each prompt's line with what the program read there.
  class Splitter {
    constructor(checker) {
      this.checker = checker;
      this.newRun();
      this.phase = Phase.NO_RUN;
    }

    newRun() {
      this.phase = Phase.UNDECIDED;
      this.echoed = false;  // the run's text has echoes
      this.queue = new InputQueue();
      this.prompt = null;   // the prompt the program waits at, or reads at
      this.lastRead = null; // what it read there
      this.ahead = null;    // a reading the next line settles
      this.carry = null;    // the word the program waits in the middle of: { line, entry } of the queue
      this.dropsNext = false; // the line before refused a size whose line the program waits to drop
    }

    // What a line is, from its first bytes: { typed, skip, carried } for
    // typed text after skip bytes of prompt, which goes on with the word
    // carried, or a line of the program's { prompt, promptOnLine, read };
    // both: the first size prompt's line.  bare: a prompt without its
    // space, and nothing after it, in a copy that may have dropped the
    // spaces at line ends.
    begin(start) {
      while (this.ahead) this.settle(start);
      if (!this.checker.inRun()) this.phase = Phase.NO_RUN;
      if (this.dropsNext && this.phase === Phase.OUTPUT) this.phase = Phase.DROPPING;
      this.dropsNext = false;
      const prompt = promptOf(start);
      const bare = prompt ? null : barePromptOf(start);
      switch (this.phase) {
        case Phase.NO_RUN:
        case Phase.NO_ECHO:
          return { prompt };
        case Phase.UNDECIDED:
          // Whether the run has echoes is not known yet: only a copy that
          // has kept the spaces at line ends rules a bare prompt out.
          if (bare === T.SIZE_PROMPT && this.checker.lineEnds !== LineEnds.KEPT) {
            this.phase = Phase.FIRST_PROMPT;
            return { prompt: bare, both: true, bare: true };
          }
          if (prompt !== T.SIZE_PROMPT) return { prompt };
          this.phase = Phase.FIRST_PROMPT;
          return { prompt, both: true };
        case Phase.OUTPUT:
          if (bare && this.checker.mayDropSpaces()) return this.atPrompt(bare, start, true);
          return prompt ? this.atPrompt(prompt, start) : { prompt };
        case Phase.WAITING:
          return { typed: true, skip: 0, carried: this.carried() };
        case Phase.ANSWER:
          if (!answers(start, this.prompt)) return { typed: true, skip: 0 };
          this.phase = Phase.OUTPUT;
          if (this.prompt === T.SIZE_PROMPT) this.sizeAnswered(start);
          return { prompt: this.prompt, promptOnLine: false, read: this.lastRead };
        case Phase.INPUT_ENDED:
          this.phase = Phase.OUTPUT;
          return { prompt: this.prompt, promptOnLine: false, read: null };
        case Phase.DROPPING:
          // What is typed next is dropped up to its line end; the size
          // prompt alone says that the input ended instead.  Where the
          // input ended after what was typed, the prompt follows it on
          // its line.
          if (start === T.SIZE_PROMPT || (bare === T.SIZE_PROMPT && this.checker.mayDropSpaces())) {
            this.phase = Phase.OUTPUT;
            return this.atPrompt(T.SIZE_PROMPT, start, bare !== null);
          }
          return { typed: true, skip: 0, until: T.SIZE_PROMPT };
        case Phase.DROPPED:
          // Lines typed ahead may come before the size prompt; the last of
          // them, sent without its line end, has the prompt on its line.
          if (prompt === T.SIZE_PROMPT || (bare === T.SIZE_PROMPT && this.checker.mayDropSpaces())) {
            this.phase = Phase.OUTPUT;
            return this.atPrompt(T.SIZE_PROMPT, start, bare !== null);
          }
          return { typed: true, skip: 0, until: T.SIZE_PROMPT };
        case Phase.FIRST_PROMPT:
        default:
          throw new Error(`a line begun in phase ${this.phase}`);
      }
    }

    // The word that the next typed line goes on with, or null.
    carried() {
      return this.carry ? this.carry.entry.token : null;
    }

    // The program reads at a prompt: what is left typed, or it waits and
    // the rest of the line is typed.  A bare prompt is one at which it
    // waits: where it reads, its answer must follow on the prompt's line.
    atPrompt(prompt, start, bare = false) {
      this.prompt = prompt;
      if (prompt === T.SIZE_PROMPT) this.queue.dropLine(); // the size before was refused
      else this.queue.sizeLine = null;                     // the size was taken
      const read = this.readNext();
      if (read !== null && !read.carry) {
        if (bare) return { prompt: null };
        if (prompt === T.SIZE_PROMPT) this.sizeAnswered(start.slice(prompt.length));
        return { prompt, read };
      }
      this.phase = Phase.WAITING;
      this.carry = read && read.carry;
      return { typed: true, skip: prompt.length, bare, carried: this.carried() };
    }

    readNext() {
      return this.prompt === T.SIZE_PROMPT ? this.queue.readSize() : this.queue.readWord();
    }

    // The program's answer to a size, starting with text: after a refusal
    // it drops the rest of the size's line, and when that line was sent
    // without its line end it waits for it, after the refusal's line.
    sizeAnswered(text) {
      if (refuses(text) && this.queue.dropLine()) this.dropsNext = true;
    }

    // A typed line, as the program reads it.  answered: the program's
    // answer follows it on its line, so it read what it was reading up to
    // the line's end, where the input ended.
    typed(typing, answered = false) {
      if (this.carry) this.queue.goOn(this.carry.line, typing);
      else this.queue.push(typing);
      this.carry = null;
      if (this.phase !== Phase.WAITING) return;
      let read = this.readNext();
      if (read !== null && read.carry && answered) {
        read.carry.line.unfinished = false;
        read = this.readNext();
      }
      if (read === null || read.carry) {
        this.carry = read && read.carry;
        return;
      }
      this.lastRead = read;
      this.phase = Phase.ANSWER;
      this.answerDue = null;
    }

    // A typed line's end; line is its text, as a program's line.  Lines
    // typed ahead may come between an echo and the program's answer, but
    // the answer must come: the first of them is where it was due.
    endTyped(typing, line, afterPrompt, bare) {
      if (afterPrompt) this.promptEnded(line, bare);
      if (this.phase === Phase.ANSWER && !this.answerDue) this.answerDue = line;
      const marker = markerOf(line, this.phase, afterPrompt);
      if (marker) this.ahead = { marker, typing, line };
      else this.typedLine(typing);
    }

    // A typed line where the program drops a refused size's line is gone,
    // with its line end (or with the end of the input, when the size
    // prompt follows it on its line).
    typedLine(typing) {
      if (this.phase === Phase.DROPPING) this.phase = Phase.DROPPED;
      else this.typed(typing);
    }

    // What the next line must be for the typed lines before it to have
    // been typed: the program's answer, or after a dropped line the size
    // prompt.
    due(start) {
      if (this.phase === Phase.DROPPING || this.phase === Phase.DROPPED) return start.startsWith(T.SIZE_PROMPT);
      return answers(start, this.prompt);
    }

    // A typed line that ends with the program's answer to what it read
    // there: the typing before the answer is read, and the answer is the
    // program's line, unless the next line says that it was all typed
    // (then whole() reads it so).  False where the line ends with no
    // answer, or the program read nothing.
    answerOnLine(typed, line, whole) {
      const first = this.phase === Phase.FIRST_PROMPT;
      if (!(first || this.phase === Phase.WAITING || this.phase === Phase.ANSWER)) return false;
      const prompt = first ? T.SIZE_PROMPT : this.prompt;
      // Where the program waits in the middle of a word, the input may end
      // at once: its answer then follows the prompt.
      const answer = answerAtEnd(line, prompt, this.carry && !first ? 0 : 1);
      if (!answer) return false;
      const typing = typed.done(answer.cut);
      const read = this.phase === Phase.ANSWER ? this.lastRead : this.firstRead(typing, prompt);
      if (!read) return false;
      this.ahead = { split: { typing, answer, read, fits: this.checker.answers(answer, read), line, first, prompt, whole } };
      return true;
    }

    // Whether the line after a typed line that ends with an answer, start
    // (null at the end of the text), says that the answer was the
    // program's: it is no answer (the answer to a line typed whole comes
    // after it), and where the answer is not the one the rules give for
    // what was read (a wrong line, or typed text), it is a line that
    // follows the program's answer: the store or the collision of the word
    // read; after a size, the empty line after a range line or the size
    // prompt after a refusal.
    answered(start, split) {
      if (start === null) return true;
      if (answers(start, split.prompt)) return false;
      if (split.fits) return true;
      if (split.answer.start !== T.HASHED) return start === "" || start.startsWith(T.SIZE_PROMPT);
      const word = latin1(split.read.word.bytes.subarray(0, PREFIX)) + " ";
      return [T.STORED, T.COLLISION].some((before) => start.startsWith((before + word).slice(0, PREFIX)));
    }

    // What the program reads first of a typed line where it waits.
    firstRead(typing, prompt) {
      const token = this.carry ? this.carry.entry.token : typing.tokens.length > 0 ? typing.tokens[0] : null;
      if (!token) return null;
      const read = token.done();
      if (prompt === T.SIZE_PROMPT) return { size: read.size };
      return { word: this.carry && this.carry.entry.rest ? read.rest : read.word };
    }

    // The program answered on the typed line: what was typed before the
    // answer is read, and the answer is the program's line.
    answeredOnLine({ typing, answer, line, first }) {
      if (first) this.startEcho(typing, true);
      else this.typed(typing, true);
      this.phase = Phase.OUTPUT;
      const acc = new LineAcc(null);
      acc.add(bytesOf(answer.text), 0, answer.text.length);
      this.checker.take({ ...acc.done(), prompt: this.prompt, promptOnLine: false, read: this.lastRead,
        number: line.number, atEnd: line.atEnd });
      if (this.prompt === T.SIZE_PROMPT) this.sizeAnswered(answer.text);
    }

    // A prompt with nothing typed after it but spaces ends with spaces:
    // the copy kept them, or it dropped them where the prompt is bare.
    promptEnded(line, bare) {
      if (bare) this.checker.spacesDropped(barePromptLine(line, this.prompt), promptRule(this.prompt));
      else if (line.whole && /^ *$/.test(line.text)) this.checker.spacesKept(line);
    }

    // The end of the first size prompt's line: the program's answer there
    // (a range line, a refusal, nothing) reads as the program's until the
    // next line says it was typed; anything else was typed.
    endFirst(programLine, typing, bare) {
      const text = programLine.text;
      const shaped = programLine.whole && (text.startsWith(T.RANGE) || text === T.BAD_SIZE || text.startsWith(T.NO_MEMORY));
      if (shaped || programLine.length === 0) {
        this.phase = Phase.NO_ECHO;
        this.ahead = { first: true, empty: !shaped, typing, saved: this.checker.save(), line: programLine, bare };
        this.checker.take(programLine);
        return;
      }
      this.startEcho(typing);
      if (typing.tokens.length === 0) this.promptEnded(programLine, false);
    }

    startEcho(typing, answered = false) {
      this.echoed = true;
      this.phase = Phase.WAITING;
      this.prompt = T.SIZE_PROMPT;
      this.typed(typing, answered);
    }

    // The line after a line read one way of two; start is its first bytes,
    // or null at the end of the text.
    settle(start) {
      const ahead = this.ahead;
      this.ahead = null;
      if (ahead.split) return this.answered(start, ahead.split) ? this.answeredOnLine(ahead.split) : ahead.split.whole();
      if (ahead.first) {
        // Typed after all: the answer to a typed range line or refusal is
        // the refusal of its first word; after an empty line, anything but
        // a size's answer, a prompt or the end of a run.
        const echoed = start !== null && (ahead.empty
          ? !answers(start, T.SIZE_PROMPT) && !promptOf(start) && !(start === T.TITLE || STATUS_LINE.test(start) ||
            start.startsWith(LEFT_OUT) || start.startsWith("Script done on "))
          : start.startsWith(T.BAD_SIZE));
        if (echoed) {
          this.checker.restore(ahead.saved);
          this.startEcho(ahead.typing);
          if (ahead.empty) this.promptEnded(ahead.line, ahead.bare);
        } else if (ahead.bare) {
          // Without echo, the size prompt's line lacks its space.
          this.checker.restore(ahead.saved);
          this.checker.heldStop = { line: barePromptLine(ahead.line, T.SIZE_PROMPT), ...promptRule(T.SIZE_PROMPT) };
        }
        return;
      }
      if (start !== null && this.due(start)) {
        this.typedLine(ahead.typing);
        return;
      }
      if (ahead.marker === "end of input") {
        this.phase = Phase.INPUT_ENDED; // the program's own line end follows the ^Z line
        return;
      }
      const leftOut = isLeftOutLine(ahead.line);
      if (this.phase === Phase.ANSWER && ahead.marker !== "interrupt" && !leftOut) return this.answerMissing();
      this.checker.inputEnded(leftOut ? ahead.line.text : null);
      this.phase = Phase.NO_RUN;
      if (ahead.marker !== "interrupt") this.checker.take(ahead.line);
    }

    answerMissing() {
      this.checker.answerMissing(this.answerDue, this.prompt, this.lastRead);
      this.phase = Phase.NO_RUN;
    }

    finish() {
      while (this.ahead) this.settle(null);
      if (this.phase === Phase.ANSWER && this.answerDue) this.answerMissing();
    }
  }

  // ---- The checker -------------------------------------------------------

  // Whether a text keeps the spaces at the ends of its lines: a terminal
  // window's copy usually drops them (tmux's capture-pane without -N, most
  // terminals' copy), and the page's save, script(1) and a redirection keep
  // them.  In a text with echoes the first line that must end with a space
  // settles it.
  const LineEnds = Object.freeze({ KEPT: "kept", DROPPED: "dropped" });

  // What the checker expects next.
  const State = Object.freeze({
    TITLE: "title",                 // a run's title, or what a page or a terminal writes between runs
    SIZE_PROMPT: "size prompt",     // the size prompt and the program's answer to the size
    BLANK: "blank",                 // the empty line before a word prompt
    WORD_PROMPT: "word prompt",     // the word prompt and "hashed to"
    HASHED: "hashed",               // the store in the home slot, or the collision
    START_PROBING: "start probing",
    CANDIDATE: "candidate",         // a candidate, the store in the last one, or the abort's empty line
    ABORT: "abort",
    ABORT_KEY: "abort key",
    LISTING: "listing",
    LOAD: "load factor",
    ENDED: "ended",                 // the input ended at a prompt
  });

  const NO_MEMORY_LINE = new RegExp(`^${T.NO_MEMORY}(0|[1-9][0-9]*)${T.NO_MEMORY_END.replace(".", "\\.")}$`);

  // A line that a terminal writes around a run: script(1)'s first and
  // last lines, a shell's prompt with the command that starts linprobe, a
  // line of the shell's control sequences (colours, a window title), and
  // the "exit" of a shell ended by Ctrl-D.
  function isTerminalLine(line) {
    if (line.prompt !== null || !line.whole) return false;
    const text = line.text;
    return text.startsWith("Script started on ") || text.startsWith("Script done on ") || text.includes("\x1b") ||
      /(^|[\s>$#%:\]\\/])\S*linprobe(\.exe)?\s*$/.test(text) || /[$#%>] ?$/.test(text) || /^(exit|logout)$/.test(text);
  }

  // Before a program's first line a shell may write control sequences
  // (bash's "bracketed paste" off, then a carriage return) that a
  // terminal shows as nothing.
  const TERMINAL_CONTROLS = /^(?:\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r)+/;
  const isTitle = (line) => line.prompt === null && line.whole &&
    (line.text === T.TITLE || line.text.replace(TERMINAL_CONTROLS, "") === T.TITLE);

  // The page's own line, at the end of a run it saved only in part.
  function isLeftOutLine(line) {
    return line.prompt === null && line.whole && line.text.startsWith(LEFT_OUT) && line.text.endsWith("]");
  }

  function tokenIs(acc, text) {
    return acc.length === text.length && latin1(acc.head.subarray(0, acc.length)) === text;
  }

  // The second of the reader's two parts, and the reader itself: it reads
  // the bytes into lines, has the splitter say which are typed, and checks
  // the program's lines against the dialogue's rules.
  class TranscriptReader {
    // hash: { fold(bytes), bucket(bytes, M) }, the program's own, to check
    // each home slot; without it home slots are taken as written.  limits:
    // the stores and candidates kept for stepping through.  checkListings:
    // false reads listings without checking their fields.
    constructor(options = {}) {
      this.hash = options.hash || null;
      this.limits = options.limits || { stores: KEPT_STORES, candidates: KEPT_CANDIDATES };
      this.checkListings = options.checkListings !== false;
      this.runs = [];           // the runs kept for stepping through
      this.runsRead = 0;        // the runs of the text, kept or not
      this.storesRead = 0;      // the stores of the text, kept or not
      this.current = null;      // the run being read (kept or not)
      this.version = 0;         // counts changes, so a drawer knows when to draw
      this.lineNumber = 0;
      this.lineStart = true;
      this.prefix = new Uint8Array(PREFIX);
      this.prefixLength = 0;
      this.line = null;         // the line's accumulator once classified
      this.state = State.TITLE;
      this.splitter = new Splitter(this);
      this.pending = null;      // the store being narrated
      this.suspect = null;      // a store whose home slot the listing after it settles
      this.stopped = null;      // { line, says, rule, sentence } at the first broken rule
      this.lineEnds = null;     // a LineEnds once a line that must end with a space has come
      this.lineEndsAt = 0;      // that line
      this.dropped = null;      // { held, mark }: the first line without its spaces, at fault if a later line keeps them
      this.heldStop = null;     // a broken line that the next line may excuse
      this.leftOut = 0;         // stores read but not kept
      this.kept = { stores: 0, candidates: 0 };
      this.bytes = 0;
      // Where, in the bytes fed, each word prompt of the current run
      // ended: in the program's own output, the narration of its next store
      // starts there (or, at the end of input, nothing does).
      this.narrationStarts = [];
      this.lineOffset = 0;      // where the current line started
      this.chunkStart = 0;      // where the chunk being fed started
    }

    // Takes the next bytes, split anywhere.
    feed(bytes) {
      let at = 0;
      this.chunkStart = this.bytes;
      this.bytes += bytes.length;
      while (at < bytes.length && !this.stopped) {
        const ahead = this.line ? Math.min(this.line.knownAhead(), bytes.length - at) : 0;
        if (ahead > 0) {
          this.piece(bytes, at, at + ahead);
          at += ahead;
          continue;
        }
        const newline = bytes.indexOf(10, at);
        const end = newline < 0 ? bytes.length : newline;
        this.piece(bytes, at, end);
        if (newline < 0) break;
        this.endLine();
        at = newline + 1;
      }
    }

    // The end of the input: a last line without its newline is read too.
    finish() {
      if (this.stopped) return;
      if (this.prefixLength > 0 || this.line) this.endLine(true);
      if (!this.stopped) this.splitter.finish();
      if (!this.stopped && this.suspect) this.stopAt({ ...this.suspectFault(null) });
      if (!this.stopped && this.heldStop) this.stopAt(this.heldStop);
      if (!this.stopped && this.lineNumber === 0) this.notTranscript("it is empty");
      if (!this.stopped && this.runs.length === 0 && !this.current)
        this.notTranscript(`no line of it is the title “${T.TITLE}”`);
      if (this.current) this.endRun();
    }

    piece(bytes, from, to) {
      if (from === to) return;
      if (this.lineStart) {
        this.lineStart = false;
        this.lineNumber++;
        this.lineOffset = this.chunkStart + from;
      }
      if (this.line) return this.addToLine(bytes, from, to);
      const taken = Math.min(to - from, PREFIX - this.prefixLength);
      const before = this.prefixLength;
      this.prefix.set(bytes.subarray(from, from + taken), this.prefixLength);
      this.prefixLength += taken;
      this.noteWordPrompt(before);
      if (this.prefixLength === PREFIX) {
        this.classify();
        if (from + taken < to) this.piece(bytes, from + taken, to);
      }
    }

    // A word prompt is noted as soon as its last byte is in, before the
    // line is classified: what follows it may be held back from the screen.
    noteWordPrompt(before) {
      const length = T.WORD_PROMPT.length;
      if (before >= length || this.prefixLength < length) return;
      if (latin1(this.prefix.subarray(0, length)) === T.WORD_PROMPT)
        this.narrationStarts.push(this.lineOffset + length);
    }

    // The line's start is known: the splitter says whether it is typed,
    // and where a line of the program's has its prompt; a listing goes to
    // its check, anything else to a line accumulator.
    classify() {
      const what = this.splitter.begin(latin1(this.prefix.subarray(0, this.prefixLength)));
      this.what = what;
      let skip = 0;
      if (what.typed) {
        this.line = new TypedLine(this.hash, what.carried || null, what.until || null);
        skip = what.skip;
      } else if (what.both) {
        this.line = new BothWays(this.hash);
        skip = what.prompt.length;
      } else {
        const onLine = what.prompt !== null && what.promptOnLine !== false;
        skip = onLine ? what.prompt.length : 0;
        const listing = this.state === State.LISTING && what.prompt === null && !this.heldStop;
        this.line = listing ? new ListingCheck(this.current, this.checkListings) : new LineAcc(this.hash);
      }
      if (this.prefixLength > skip) this.addToLine(this.prefix, skip, this.prefixLength);
    }

    // Bytes of a classified line.  A typed line that the size prompt
    // follows on its line (its text was sent without its line end) ends
    // there, and the prompt starts a line of the program's with the same
    // number.
    addToLine(bytes, from, to) {
      const found = this.line.add(bytes, from, to);
      if (!(found >= 0)) return;
      const rest = bytes.slice(found, to);
      const typed = this.line;
      this.line = null;
      this.prefixLength = 0;
      this.splitter.typedLine(typed.done(T.SIZE_PROMPT.length));
      this.piece(SIZE_PROMPT_BYTES, 0, SIZE_PROMPT_BYTES.length);
      this.piece(rest, 0, rest.length);
    }

    endLine(atEnd = false) {
      if (this.lineStart) this.lineNumber++;
      while (!this.line) this.classify(); // a line the size prompt split starts anew
      const acc = this.line;
      const what = this.what;
      this.line = null;
      this.prefixLength = 0;
      this.lineStart = true;
      const number = this.lineNumber;
      const typed = acc instanceof TypedLine ? acc : acc instanceof BothWays ? acc.typed : null;
      const whole = () => this.lineRead(acc, what, number, atEnd);
      if (typed && this.splitter.answerOnLine(typed, { ...typed.text.done(), prompt: null, number, atEnd }, whole)) return;
      whole();
    }

    // A line read whole: typed, the program's, or the first size prompt's,
    // which may be either.
    lineRead(acc, what, number, atEnd) {
      if (acc instanceof TypedLine) {
        const line = { ...acc.text.done(), prompt: null, number, atEnd };
        this.splitter.endTyped(acc.done(), line, what.skip > 0, what.bare);
        return;
      }
      const line = acc instanceof ListingCheck ? { listing: acc, length: acc.length, text: "", tail: acc.tail, whole: false }
        : (acc instanceof BothWays ? acc.program : acc).done();
      Object.assign(line, { prompt: what.prompt, promptOnLine: what.promptOnLine !== false, read: what.read,
        number, atEnd });
      if (acc instanceof BothWays) this.splitter.endFirst(line, acc.typed.done(), what.bare);
      else this.take(line);
    }

    // ---- Lines in order ----

    // One line of the program's, after the one before: checked, and when
    // it breaks a rule the reader stops, unless the next line excuses it.
    take(line) {
      if (this.stopped) return;
      if (this.heldStop) {
        const held = this.heldStop;
        this.heldStop = null;
        if (this.excuses(line, held)) return this.take(line);
        return this.stopAt(held);
      }
      const fault = this.read(line);
      if (fault) this.heldStop = { line, ...fault };
    }

    // Reads a line in the state the lines before left; gives a fault
    // { rule } when the line breaks the dialogue's rules (with line, when
    // the line at fault is an earlier one), else null.
    read(line) {
      switch (this.state) {
        case State.TITLE: return this.onTitle(line);
        case State.SIZE_PROMPT: return this.onSizePrompt(line);
        case State.BLANK: return this.onBlank(line);
        case State.WORD_PROMPT: return this.onWordPrompt(line);
        case State.HASHED: return this.onHashed(line);
        case State.START_PROBING: return this.onStartProbing(line);
        case State.CANDIDATE: return this.onCandidate(line);
        case State.ABORT: return this.onAbort(line);
        case State.ABORT_KEY: return this.onAbortKey(line);
        case State.LISTING: return this.onListing(line);
        case State.LOAD: return this.onLoad(line);
        case State.ENDED: return this.onEnded(line);
        default: throw new Error(`no state ${this.state}`);
      }
    }

    inRun() {
      return this.current !== null && this.state !== State.TITLE && this.state !== State.ENDED;
    }

    // Whether an answer the splitter found at the end of a typed line is
    // the one the rules give for what the program read there; null where
    // the reader cannot tell (a home slot, without the program's hash).
    answers(answer, read) {
      if (answer.start === T.HASHED) {
        if (!read.word || !this.current || !this.current.size) return false;
        return this.hash ? answer.number === this.homeOf(read.word) : null;
      }
      if (answer.start === T.RANGE) return read.size > 0 && answer.number === read.size - 1;
      if (answer.start === T.BAD_SIZE) return read.size === 0;
      return read.size > 0 && answer.number === read.size;
    }

    // What the first size prompt's line changes, for the splitter to undo.
    save() {
      return { state: this.state, heldStop: this.heldStop };
    }

    restore(saved) {
      this.state = saved.state;
      this.heldStop = saved.heldStop;
      this.current.size = null;
      this.current.takenByRemainder = [];
      this.changed();
    }

    // A line that broke a rule is excused when the page's transcript was
    // cut there: by Ctrl-C (the line ends in ^C), by a message of the
    // page's own, or by the page's save limit.
    excuses(next, held) {
      const broken = held.line;
      const saysCut = isLeftOutLine(next);
      const interrupted = /\^C$/.test(broken.tail);
      const pageMessage = broken.prompt === null && broken.text.startsWith("linprobe: ");
      if (!saysCut && !interrupted && !pageMessage) return false;
      this.endRun(saysCut ? next.text : null);
      this.pending = null;
      this.suspect = null;
      this.state = State.TITLE;
      return true;
    }

    notTranscript(why) {
      this.stopped = { line: 0, says: "", rule: "", sentence: `This file is not a linprobe transcript: ${why}.` };
      this.changed();
    }

    stopAt(held) {
      if (this.runs.length === 0 && !this.current) {
        this.notTranscript(held.line.number === 1 ? `its first line is not the title “${T.TITLE}”`
          : `its line ${held.line.number} is not the title “${T.TITLE}”, and no line before it is`);
        return;
      }
      const says = held.line.listing ? "a listing" : shown(held.line);
      const spaces = missingSpaces(held.line, held.expected);
      const rule = held.rule + spaces;
      // A line that lacks the spaces at its end, where another line of the
      // text keeps them, is no copy's that dropped them.
      const kept = this.lineEnds === LineEnds.KEPT && this.lineEndsAt !== held.line.number &&
        (spaces || / lacks the space at its end/.test(rule))
        ? ` Line ${this.lineEndsAt} ends with its spaces, so this copy kept the spaces at line ends.` : "";
      this.stopped = {
        line: held.line.number,
        says,
        rule,
        sentence: `Line ${held.line.number} says ${says}, where the rule gives ${rule}: ` +
          "the table is drawn as it stood before that line, and what follows is not drawn." + kept,
      };
      this.changed();
    }

    // ---- Spaces at line ends ----

    // Whether a line that lacks the spaces at its end may be a copy's that
    // dropped them: in a text with echoes, unless a line kept them.
    mayDropSpaces() {
      return this.splitter.echoed && this.lineEnds !== LineEnds.KEPT;
    }

    // A line of a text with echoes that ends with the spaces the program
    // wrote: the copy keeps them, so a line before that lacked them was at
    // fault after all, and the reading stops there.
    spacesKept(line) {
      if (!this.splitter.echoed || this.lineEnds === LineEnds.KEPT) return;
      const dropped = this.dropped;
      this.lineEnds = LineEnds.KEPT;
      this.lineEndsAt = line.number;
      this.dropped = null;
      if (!dropped || this.stopped) return;
      this.rollBack(dropped.mark);
      this.stopAt(dropped.held);
    }

    // A line that is what the program wrote but for the spaces at its
    // end, where mayDropSpaces: fault is the rule it breaks if a later line
    // keeps them.
    spacesDropped(line, fault) {
      if (this.lineEnds !== null) return;
      this.lineEnds = LineEnds.DROPPED;
      this.lineEndsAt = line.number;
      this.dropped = { held: { line, ...fault }, mark: this.mark() };
    }

    // A line that ends with spaces: as the program wrote it, or, in a copy
    // that may have dropped them, without them.
    endsAsWritten(line, expected, fault) {
      if (line.prompt !== null || !line.whole) return false;
      if (line.text === expected) {
        this.spacesKept(line);
        return true;
      }
      if (line.text !== dropSpaces(expected) || !this.mayDropSpaces()) return false;
      this.spacesDropped(line, fault);
      return true;
    }

    // Where the reading is: what rollBack goes back to.
    mark() {
      const run = this.run;
      const step = run && run.steps[run.steps.length - 1];
      return { runs: this.runs.length, size: run ? run.size : null, steps: run ? run.steps.length : 0,
        loadFactor: step ? step.loadFactor : null,
        runsRead: this.runsRead, storesRead: this.storesRead, leftOut: this.leftOut, kept: { ...this.kept } };
    }

    // Back to a mark, so that the view draws nothing read after it.
    rollBack(mark) {
      this.runs.length = mark.runs;
      const run = this.run;
      if (run) {
        run.size = mark.size;
        run.steps.length = mark.steps;
        for (const [slot, step] of run.slotStep) if (step >= mark.steps) run.slotStep.delete(slot);
        const last = run.steps[run.steps.length - 1];
        if (last) last.loadFactor = mark.loadFactor;
        run.aborted = run.steps.some((step) => step.kind === "abort");
      }
      Object.assign(this, { runsRead: mark.runsRead, storesRead: mark.storesRead, leftOut: mark.leftOut, kept: mark.kept });
      this.changed();
    }

    // Between runs: the title starts one; the page's and the terminal's
    // own lines may stand here.
    onTitle(line) {
      if (isTitle(line)) return this.startRun();
      if (this.isPageLine(line) || isTerminalLine(line)) return null;
      return { rule: `the title “${T.TITLE}”` };
    }

    isPageLine(line) {
      return line.prompt === null && line.whole && (STATUS_LINE.test(line.text) || isLeftOutLine(line) || line.text === "");
    }

    startRun() {
      if (this.current) this.endRun();
      const run = newRun(this.runs.length);
      this.runsRead++;
      this.current = run;
      if (this.keeping()) this.runs.push(run);
      this.splitter.newRun();
      this.rangeLine = null;
      this.outOfRange = null;
      this.narrationStarts = [];
      this.state = State.SIZE_PROMPT;
      this.pending = null;
      this.changed();
      return null;
    }

    keeping() {
      return this.kept.stores < this.limits.stores && this.kept.candidates < this.limits.candidates;
    }

    // What the view left out, in a sentence, or null.  Either limit can be
    // the one reached, so the count kept is said as it is.
    leftOutSentence() {
      if (this.leftOut === 0) return null;
      const kept = this.kept.stores;
      const what = this.runs.some((run) => run.aborted) ? counted(kept, "store or abort", "stores and aborts")
        : counted(kept, "store");
      const after = this.leftOut === 1 ? "was checked but is left out" : "were checked but are left out";
      return `The view keeps the first ${what} to step through (at most ${this.limits.stores}, ` +
        `with ${counted(this.limits.candidates, "candidate")} at most); the ${this.leftOut} after ` +
        `${kept === 1 ? "it" : "them"} ${after}.`;
    }

    endRun(cut = null) {
      const run = this.current;
      if (!run) return;
      run.ended = true;
      if (cut) run.cut = cut;
      this.current = null;
      this.changed();
    }

    // The last run kept.
    get run() {
      return this.runs.length > 0 ? this.runs[this.runs.length - 1] : null;
    }

    // The splitter saw the run end while the program waited for input.
    inputEnded(cut = null) {
      if (!this.inRun()) return;
      this.endRun(cut);
      this.pending = null;
      this.state = State.TITLE;
    }

    // The program read what was typed, and its answer did not come where
    // it was due.
    answerMissing(line, prompt, read) {
      if (this.stopped) return;
      if (this.heldStop) return this.stopAt(this.heldStop);
      const size = this.current.size;
      const rule = prompt === T.SIZE_PROMPT ? (read.size === 0 ? `“${T.BAD_SIZE}”, the answer to a size typed that is none`
        : `“${T.RANGE}${read.size - 1}”, the answer to the size typed, ${read.size}`)
        : `“${T.HASHED}${this.hash ? this.homeOf(read.word) : ""}”, the answer to the word read, ${quoted(read.word)}` +
          (this.hash ? "" : `, and its home slot from 0 to ${size - 1}`);
      this.stopAt({ line, rule });
    }

    // A prompt with nothing after it: the program's input ended there.
    endInput(line) {
      this.state = State.ENDED;
      this.endedAt = line.number;
    }

    // After the run's end only a new run, or the page's own lines.
    onEnded(line) {
      this.endRun();
      this.state = State.TITLE;
      const fault = this.onTitle(line);
      if (fault) fault.rule = `a new run's title “${T.TITLE}”, as the prompt alone on line ${this.endedAt} ends the run`;
      return fault;
    }

    // ---- The size ----

    onSizePrompt(line) {
      if (line.prompt !== T.SIZE_PROMPT) return { rule: `the size prompt “${T.SIZE_PROMPT}”`, expected: T.SIZE_PROMPT };
      return this.sizeAnswer(line);
    }

    // The program's answer to a size: the range line, a refusal, or the
    // end of its input.  read, where the size typed is known: { size },
    // 0 for one the program refuses.
    sizeAnswer(line) {
      const text = line.text;
      const read = line.read;
      if (line.length === 0 && !read) {
        this.endInput(line);
        return null;
      }
      const typed = read ? read.size : undefined;
      const answer = typed === 0 ? `“${T.BAD_SIZE}”, as what was typed is no size from 1 to ${INT_MAX}`
        : typed ? `“${T.RANGE}${typed - 1}” for the size typed, ${typed}` : null;
      if (line.whole && text.startsWith(T.RANGE)) {
        const top = decimal(text.slice(T.RANGE.length));
        if (answer && (top === null || top + 1 !== typed)) return { rule: answer };
        if (top === null || top >= INT_MAX)
          return { rule: `a range line whose number is M − 1 for a size M from 1 to ${INT_MAX}` };
        this.setSize(top + 1);
        this.rangeLine = line;
        return null;
      }
      const noMemory = line.whole ? NO_MEMORY_LINE.exec(text) : null;
      const refused = line.whole && text === T.BAD_SIZE ? typed === undefined || typed === 0
        : noMemory !== null && Number(noMemory[1]) >= 1 && Number(noMemory[1]) <= INT_MAX &&
          (typed === undefined || Number(noMemory[1]) === typed);
      if (refused) {
        this.state = State.SIZE_PROMPT;
        return null;
      }
      if (noMemory && typed) return { rule: `${answer}, or “${T.NO_MEMORY}${typed}${T.NO_MEMORY_END}”` };
      return { rule: answer || `the range line “${T.RANGE}” and M − 1` };
    }

    setSize(size) {
      const run = this.current;
      run.size = size;
      run.takenByRemainder = new Array(gcd(STEP, size)).fill(0);
      this.state = State.BLANK;
      this.changed();
    }

    // ---- A store ----

    onBlank(line) {
      if (line.prompt === null && line.length === 0) {
        this.state = State.WORD_PROMPT;
        return null;
      }
      return { rule: "an empty line before the word prompt" };
    }

    onWordPrompt(line) {
      if (line.prompt !== T.WORD_PROMPT) return { rule: `the word prompt “${T.WORD_PROMPT}”`, expected: T.WORD_PROMPT };
      const read = line.read;
      if (line.length === 0 && !read) {
        this.endInput(line);
        return null;
      }
      if (read === null) return { rule: "an empty line, as the input ended at the line before" };
      if (!read && line.whole && line.text === T.TITLE) return this.startRun();
      return this.hashedLine(line, read ? read.word : null);
    }

    // "hashed to", with the word read when the typed text says it.
    hashedLine(line, word) {
      const size = this.current.size;
      const home = line.whole && line.text.startsWith(T.HASHED) ? decimal(line.text.slice(T.HASHED.length)) : null;
      if (word && this.hash) {
        const right = this.homeOf(word);
        if (home !== right)
          return { rule: `“${T.HASHED}${right}”, as the program's hash puts the word read, ${quoted(word)}, in slot ${right}` };
      }
      const outOfRange = { rule: `“${T.HASHED}” and a slot from 0 to ${size - 1}` };
      if (home === null) return outOfRange;
      // Without echo a home slot past the range line's may be the range
      // line's fault: the first store's listing settles it.
      const rangeInDoubt = home >= size && !word && !this.splitter.echoed && this.current.stores === 0 && this.hash;
      if (home >= size && !rangeInDoubt) return outOfRange;
      this.pending = { home, word, typed: word !== null, collidedWith: null, candidates: [], line, suspect: null,
        outOfRange: rangeInDoubt ? { line, ...outOfRange } : null };
      this.state = State.HASHED;
      return null;
    }

    homeOf(word) {
      const size = this.current.size;
      return word.length <= word.bytes.length ? this.hash.bucket(word.bytes, size) : this.hash.bucket(foldingTo(word.sum), size);
    }

    // The word of a narration line, between its fixed tokens: the line's
    // tokens are split at single spaces, and a word holds no space.
    wordOf(line, before, after) {
      const tokens = line.tokens;
      if (!tokens || line.prompt !== null || line.spaces !== before.length + after.length) return null;
      for (let i = 0; i < before.length; i++)
        if (!tokenIs(tokens[i], before[i])) return null;
      for (let i = 0; i < after.length; i++) {
        if (after[i] === null) continue;
        if (!tokenIs(tokens[before.length + 1 + i], after[i])) return null;
      }
      const word = tokens[before.length];
      return word.length > 0 ? word : null;
    }

    // "storing W at location L": the word's accumulator and L, or null.
    storeLine(line) {
      const acc = this.wordOf(line, ["storing"], ["at", "location", null]);
      if (!acc) return null;
      const slot = line.tokens[4];
      return { acc, slot: slot.length <= 10 ? decimal(latin1(slot.head.subarray(0, slot.length))) : null };
    }

    // "COLLISION - W collides with O": the word's accumulator and O, or null.
    collisionLine(line) {
      const acc = this.wordOf(line, ["COLLISION", "-"], ["collides", "with", null]);
      return acc ? { acc, named: line.tokens[5].done() } : null;
    }

    // Where no word was typed, the word comes first in the line after
    // "hashed to"; when the program's hash puts it elsewhere, the line at
    // fault is "hashed to" if this line fits the right home slot.  If it
    // fits the written one, the word's next appearance settles it: the
    // listing's field, or the store after the probing.
    nativeHome(line, store, collision) {
      const pending = this.pending;
      const run = this.current;
      const acc = store ? store.acc : collision ? collision.acc : null;
      if (!acc || !acc.hash || !this.hash) return null;
      const right = acc.home(run.size);
      if (right === pending.home) return null;
      const word = acc.done();
      const hashedFault = { line: pending.line,
        rule: `“${T.HASHED}${right}”, as the program's hash puts ${quoted(word)}, the word of line ${line.number}, in slot ${right}` };
      const fits = (slot) => {
        const occupant = run.slotWord.get(slot);
        return store ? store.slot === slot && !occupant : occupant !== undefined && sameWord(collision.named, occupant);
      };
      if (fits(right)) return hashedFault;
      if (fits(pending.home)) {
        pending.suspect = { hashedFault, slot: pending.home, lineFault: { line,
          rule: `a word whose home slot is ${pending.home}, and the program's hash puts ${quoted(word)} in slot ${right}` } };
      }
      return null;
    }

    // The line after "hashed to".  While a home slot past the range is in
    // doubt, any fault of this line is that home slot's.
    onHashed(line) {
      const pending = this.pending;
      const fault = this.homeSlotStored(line);
      return fault && pending.outOfRange ? pending.outOfRange : fault;
    }

    // The store in the home slot when it is free, else the collision with
    // its occupant.
    homeSlotStored(line) {
      const run = this.current;
      const pending = this.pending;
      const occupant = run.slotWord.get(pending.home);
      const store = this.storeLine(line);
      const collision = store ? null : this.collisionLine(line);
      if (!pending.typed) {
        const fault = this.nativeHome(line, store, collision);
        if (fault) return fault;
      }
      if (!occupant) {
        const storeRule = { rule: `“${T.STORED}”, the word, “${T.AT}${pending.home}”, as slot ${pending.home} is free` };
        if (!store || store.slot !== pending.home) return storeRule;
        if (pending.typed && !sameWord(store.acc.done(), pending.word))
          return { rule: `“${T.STORED}${inner(pending.word)}${T.AT}${pending.home}”, with the word read${lengthNote(pending.word)}` };
        if (!pending.typed && !pending.suspect) {
          const fault = this.homeFault(store.acc);
          if (fault) return fault;
        }
        if (pending.suspect) this.suspect = pending.suspect;
        this.outOfRange = pending.outOfRange;
        return this.store(pending.typed ? pending.word : store.acc.withSum(), pending.home);
      }
      const collisionRule = { rule: `“${T.COLLISION}”, the word, “${T.COLLIDES}${inner(occupant)}”, ` +
        `as slot ${pending.home} holds ${quoted(occupant)}` };
      if (!collision) return collisionRule;
      if (!sameWord(collision.named, occupant))
        return { rule: `the occupant of slot ${pending.home}, ${quoted(occupant)}, after “collides with”` };
      if (pending.typed) {
        if (!sameWord(collision.acc.done(), pending.word))
          return { rule: `“${T.COLLISION}${inner(pending.word)}${T.COLLIDES}${inner(occupant)}”, with the word read` +
            lengthNote(pending.word) };
      } else {
        if (!pending.suspect) {
          const fault = this.homeFault(collision.acc);
          if (fault) return fault;
        }
        pending.word = collision.acc.withSum();
      }
      pending.collidedWith = occupant;
      this.state = State.START_PROBING;
      return null;
    }

    // The word's home slot must be the one the line before said.
    homeFault(acc) {
      const pending = this.pending;
      if (!this.hash || !acc.hash) return null; // (a hash handed in while the line streamed)
      const home = acc.home(this.current.size);
      return home === pending.home ? null
        : { rule: `a word whose home slot is ${pending.home}, and the program's hash puts this one in slot ${home}` };
    }

    // The word appears again after its probing: the same word says that
    // "hashed to" was at fault, another that the collision line was.
    settleSuspect(acc) {
      const suspect = this.pending.suspect;
      return sameWord(acc.done(), this.pending.word) ? suspect.hashedFault : suspect.lineFault;
    }

    onStartProbing(line) {
      const fault = { rule: `“${T.START_PROBING}”`, expected: T.START_PROBING };
      if (!this.endsAsWritten(line, T.START_PROBING, fault)) return fault;
      this.state = State.CANDIDATE;
      return null;
    }

    // The k-th candidate is (home + STEP k) mod M; after a free one comes
    // the store, after the 999th the abort.
    nextCandidate() {
      const pending = this.pending;
      const k = pending.candidates.length + 1;
      return Number((BigInt(pending.home) + BigInt(STEP) * BigInt(k)) % BigInt(this.current.size));
    }

    onCandidate(line) {
      const pending = this.pending;
      const run = this.current;
      const last = pending.candidates[pending.candidates.length - 1];
      const atLimit = pending.candidates.length === PROBE_LIMIT - 1;
      if (!atLimit && pending.candidates.length > 0 && !run.slotWord.has(last)) {
        const rule = { rule: `“${T.PROBE_STORED}”, the word, “${T.AT}${last}”, as candidate slot ${last} is free` };
        if (line.prompt !== null || !line.text.startsWith(T.PROBE_STORED)) return rule;
        const acc = this.wordOf(line, ["Probe", "Succeeded:", "storing"], ["at", "location", String(last)]);
        if (!acc) return rule;
        if (pending.suspect) return this.settleSuspect(acc);
        if (!sameWord(acc.done(), pending.word)) return { rule: `the word that collided, ${quoted(pending.word)}` };
        return this.store(pending.word, last);
      }
      if (atLimit) {
        if (line.prompt === null && line.length === 0) {
          this.state = State.ABORT;
          return null;
        }
        return { rule: `an empty line and the abort, as the probe counter reached ${PROBE_LIMIT}` };
      }
      const slot = this.nextCandidate();
      if (line.prompt === null && line.whole && line.text === T.CANDIDATE + slot) {
        pending.candidates.push(slot);
        this.changed();
        return null;
      }
      const k = pending.candidates.length + 1;
      return { rule: `candidate ${k} of home slot ${pending.home}, “${T.CANDIDATE}${slot}”` };
    }

    onAbort(line) {
      const fault = { rule: `“${T.ABORT}”`, expected: T.ABORT };
      if (!this.endsAsWritten(line, T.ABORT, fault)) return fault;
      this.state = State.ABORT_KEY;
      return null;
    }

    onAbortKey(line) {
      const acc = line.prompt === null ? this.wordOf(line, ["Key"], ["not", "saved", "***"]) : null;
      if (acc && this.pending.suspect) return this.settleSuspect(acc);
      if (!acc || !sameWord(acc.done(), this.pending.word))
        return { rule: `“${T.ABORT_KEY}${inner(this.pending.word)}${T.NOT_SAVED}”${lengthNote(this.pending.word)}` };
      this.abort();
      return null;
    }

    onListing(line) {
      const fields = line.listing ? line.listing.fields() : null;
      let fault = line.listing ? line.listing.done() : "it is no listing";
      if (line.listing && !fault) this.spacesKept(line);
      if (line.listing && line.listing.spaceMissing && this.mayDropSpaces()) {
        this.spacesDropped(line, { rule: `the listing of the table, and ${fault}` });
        fault = null;
      }
      if (fault && fields !== null) {
        const rangeFault = this.rangeFault(fields);
        if (rangeFault) return rangeFault;
      }
      if (this.outOfRange) {
        // The listing agrees with the range line: "hashed to" was wrong.
        const outOfRange = this.outOfRange;
        this.outOfRange = null;
        this.suspect = null;
        this.takeBack(this.current.sorted[this.current.sorted.length - 1]);
        return outOfRange;
      }
      if (this.suspect) {
        return this.suspectFault(fault && line.listing && line.listing.faultSlot === this.suspect.slot ? line : null);
      }
      if (fault) return { rule: `the listing of the table, and ${fault}` };
      this.state = State.LOAD;
      return null;
    }

    // Without echo the size is known only from the range line, and the
    // first listing shows the table the program made: when it has another
    // number of fields, and the first word's home slot in a table of that
    // many fits, the range line is at fault.
    rangeFault(fields) {
      const run = this.current;
      if (this.splitter.echoed || run.stores !== 1 || fields === run.size || fields < 1 || !this.rangeLine) return null;
      const slot = run.sorted[0];
      const word = run.slotWord.get(slot);
      if (!this.hash || word.sum === undefined) return null;
      const bytes = word.length <= word.bytes.length ? word.bytes : foldingTo(word.sum);
      if (this.hash.bucket(bytes, fields) !== slot) return null;
      // The table is drawn as it stood before the range line: none.
      this.suspect = null;
      this.storesRead -= run.stores;
      run.steps.length = 0;
      run.slotStep.clear();
      run.slotWord.clear();
      return { line: this.rangeLine, rule: `“${T.RANGE}${fields - 1}”, as the first listing shows a table of ${counted(fields, "slot")}` };
    }

    // A store whose word's home slot is not the one "hashed to" said, and
    // whose listing came (or not): the listing's field of the slot is the
    // word stored, and "hashed to" is at fault, or it is not, and the store
    // line is.  The store is taken back: the table is drawn before it.
    suspectFault(listingLine) {
      const suspect = this.suspect;
      this.suspect = null;
      this.takeBack(suspect.slot);
      return listingLine ? suspect.lineFault : suspect.hashedFault;
    }

    // The last store, into slot, taken back from what the view draws.
    takeBack(slot) {
      const run = this.current;
      this.storesRead--;
      const step = run.steps[run.steps.length - 1];
      if (step && step.landing === slot && run.slotStep.get(slot) === run.steps.length - 1) {
        run.steps.pop();
        run.slotStep.delete(slot);
      }
      run.slotWord.delete(slot);
    }

    onLoad(line) {
      const run = this.current;
      const factor = loadFactorText(run.stores, run.size);
      if (line.prompt === null && line.whole && line.text === T.LOAD + factor) {
        const step = run.steps[run.steps.length - 1];
        if (step && this.lastKept) step.loadFactor = factor;
        this.state = State.BLANK;
        this.changed();
        return null;
      }
      return { rule: `“${T.LOAD}${factor}”, ${counted(run.stores, "store")} in ${counted(run.size, "slot")}` };
    }

    // A store line: the word lands, and the table and its figures move on.
    store(word, slot) {
      const run = this.current;
      const pending = this.pending;
      run.stores++;
      this.storesRead++;
      run.wordBytes += word.length;
      run.candidates += pending.candidates.length;
      run.slotWord.set(slot, word);
      insertSorted(run.sorted, slot);
      run.takenByRemainder[slot % run.takenByRemainder.length] += 1;
      noteRun(run, slot);
      const kept = this.keepStep(run, pending.candidates.length);
      this.lastKept = kept;
      if (kept) {
        delete word.acc;
        run.slotStep.set(slot, run.steps.length);
        run.steps.push({
          kind: "store",
          word,
          home: pending.home,
          collidedWith: pending.collidedWith,
          candidates: pending.candidates,
          landing: slot,
          loadFactor: null,
          stats: stats(run),
        });
      }
      this.pending = null;
      this.state = State.LISTING;
      this.changed();
      return null;
    }

    keepStep(run, candidates) {
      const fits = this.keeping() && this.runs[this.runs.length - 1] === run;
      if (!fits) {
        this.leftOut++;
        return false;
      }
      this.kept.stores++;
      this.kept.candidates += candidates;
      return true;
    }

    // The abort: the word is not stored, and the run is over.
    abort() {
      const run = this.current;
      const pending = this.pending;
      run.candidates += pending.candidates.length;
      run.aborted = true;
      const g = run.takenByRemainder.length;
      if (this.keepStep(run, pending.candidates.length)) {
        run.steps.push({
          kind: "abort",
          word: pending.word,
          home: pending.home,
          collidedWith: pending.collidedWith,
          candidates: pending.candidates,
          landing: null,
          loadFactor: null,
          freeReachable: g > 1 ? run.size / g - run.takenByRemainder[pending.home % g] : null,
          stats: stats(run),
        });
      }
      this.pending = null;
      this.state = State.TITLE;
      this.endRun();
    }

    changed() {
      this.version++;
    }
  }


  // What was read from a file, in a few sentences: its name, its runs and
  // stores (and how many of the runs the view keeps, when not all), what
  // was converted, what was left out, and the first broken rule.
  function openedSentence(name, reader, converted) {
    const runs = reader.runsRead;
    const kept = runs > reader.runs.length ? `; the view keeps the first ${counted(reader.runs.length, "run")}` : "";
    const parts = [`Opened ${name}: ${counted(runs, "run")}, ${counted(reader.storesRead, "store")}${kept}.`];
    if (reader.lineEnds === LineEnds.DROPPED)
      parts.push("Its lines have lost the spaces at their ends, as a terminal window's copy drops them: their absence is not judged.");
    if (converted.length > 0) parts.push(`Converted from ${converted.join(" and ")}.`);
    if (reader.leftOut > 0) parts.push(reader.leftOutSentence());
    if (reader.runs.some((run) => run.cut)) parts.push("The page's save was cut short, so its last stores are left out.");
    if (reader.stopped) parts.push(reader.stopped.sentence);
    else if (!reader.hash) parts.push("Home slots were not checked.");
    return parts.join(" ");
  }

  // ---- The reader's mirror -----------------------------------------------
  //
  // The live run's reader runs in the page's Worker, beside the program;
  // the view, on the page's own thread, draws from a mirror of it, which
  // has what the view and Predict read of a reader: version, runs (each
  // run's size, steps, slotStep, cut, aborted, ended and status), run,
  // stopped, leftOut, narrationStarts and bytes.  The Worker posts what
  // changed since its last post; the page applies it.  A reader changes
  // only at its end: runs and steps are taken off the end and put on it,
  // and the last step's load factor is set once its line has come, so a
  // change is a few counters, the runs and steps put on since, and where
  // the old ones were cut.  What it carries grows with the stores, never
  // with a listing's bytes.

  // What the Worker last posted of the reader: for each run, the run and
  // its steps as objects (compared by identity), the load factor each step
  // had, and the run's own fields.
  function newMirrorMark() {
    return { runs: [], version: -1, bytes: -1, stopped: null, leftOut: 0, starts: null, startsLength: 0 };
  }

  // A copy of a word with only what the view reads of it: the reader's own
  // may still hold its accumulator, with the program's hash.
  function plainWord(word) {
    if (!word) return word;
    const plain = { bytes: word.bytes, length: word.length, print: word.print, field: word.field };
    if (word.sum !== undefined) plain.sum = word.sum;
    return plain;
  }

  function plainStep(step) {
    const plain = { kind: step.kind, word: plainWord(step.word), home: step.home,
      collidedWith: plainWord(step.collidedWith), candidates: step.candidates, landing: step.landing,
      loadFactor: step.loadFactor, stats: step.stats };
    if (step.freeReachable !== undefined) plain.freeReachable = step.freeReachable;
    return plain;
  }

  const RUN_FIELDS = ["index", "size", "cut", "aborted", "ended"];

  // What changed in run since was (the mark's record of it, brought up to
  // date here), or null when nothing did.
  function runChange(run, was) {
    const steps = run.steps;
    let keep = Math.min(was.steps.length, steps.length);
    while (keep > 0 && was.steps[keep - 1] !== steps[keep - 1]) keep--;
    const change = {};
    let changed = keep < was.steps.length || keep < steps.length;
    if (keep < steps.length || keep < was.steps.length) {
      change.keep = keep;
      change.steps = steps.slice(keep).map(plainStep);
    }
    if (keep > 0 && was.factors[keep - 1] !== steps[keep - 1].loadFactor) {
      change.loadFactor = steps[keep - 1].loadFactor; // of the step before those put on
      changed = true;
    }
    for (const name of RUN_FIELDS) {
      const value = run[name] === undefined ? null : run[name];
      if (was[name] !== value) {
        change[name] = value;
        was[name] = value;
        changed = true;
      }
    }
    was.steps.length = keep;
    was.factors.length = keep;
    for (let i = keep; i < steps.length; i++) {
      was.steps.push(steps[i]);
      was.factors.push(steps[i].loadFactor);
    }
    if (keep > 0) was.factors[keep - 1] = steps[keep - 1].loadFactor;
    return changed ? change : null;
  }

  // What changed in reader since mark, which it brings up to date: a plain
  // object for postMessage, or null when nothing did.
  function changesSince(reader, mark) {
    const posted = mark.runs;
    const postedRuns = posted.length;
    let common = 0;
    while (common < posted.length && common < reader.runs.length && posted[common].run === reader.runs[common]) common++;
    const runs = [];
    for (let i = Math.max(0, common - 1); i < reader.runs.length; i++) {
      const run = reader.runs[i];
      const fresh = i >= common;
      if (fresh) posted[i] = { run, steps: [], factors: [], index: undefined, size: undefined, cut: undefined,
        aborted: undefined, ended: undefined };
      const change = runChange(run, posted[i]);
      if (change) runs.push({ at: i, fresh, ...change });
    }
    posted.length = reader.runs.length;
    const change = { runs, runCount: reader.runs.length };
    let changed = runs.length > 0 || common < postedRuns;
    for (const name of ["version", "bytes", "leftOut"]) {
      change[name] = reader[name];
      if (mark[name] !== reader[name]) changed = true;
      mark[name] = reader[name];
    }
    if (mark.stopped !== reader.stopped) {
      change.stopped = reader.stopped;
      mark.stopped = reader.stopped;
      changed = true;
    }
    const starts = reader.narrationStarts;
    if (mark.starts !== starts || mark.startsLength !== starts.length) {
      const from = mark.starts === starts && mark.startsLength < starts.length ? mark.startsLength : 0;
      change.starts = { from, values: starts.slice(from) };
      mark.starts = starts;
      mark.startsLength = starts.length;
      changed = true;
    }
    return changed ? change : null;
  }

  // The page's mirror of the Worker's reader, for the view: apply() takes
  // each change that changesSince gave, in order.
  class ReaderMirror {
    constructor() {
      this.version = 0;
      this.runs = [];
      this.stopped = null;
      this.leftOut = 0;
      this.narrationStarts = [];
      this.bytes = 0;
    }

    get run() {
      return this.runs.length > 0 ? this.runs[this.runs.length - 1] : null;
    }

    apply(change) {
      for (const { at, fresh, keep, steps, loadFactor, ...fields } of change.runs) {
        if (fresh) this.runs[at] = { index: at, size: null, steps: [], slotStep: new Map(), cut: null, aborted: false,
          ended: false, status: null };
        const run = this.runs[at];
        // Steps are taken back rarely (a store the listing after it undoes):
        // only then is slotStep searched, not at every step put on.
        if (keep !== undefined && keep < run.steps.length) {
          run.steps.length = keep;
          for (const [slot, index] of run.slotStep) if (index >= keep) run.slotStep.delete(slot);
        }
        const last = run.steps[run.steps.length - 1];
        if (loadFactor !== undefined) last.loadFactor = loadFactor;
        for (const step of steps || []) {
          if (step.kind === "store") run.slotStep.set(step.landing, run.steps.length);
          run.steps.push(step);
        }
        Object.assign(run, fields);
      }
      this.runs.length = change.runCount;
      this.version = change.version;
      this.bytes = change.bytes;
      this.leftOut = change.leftOut;
      if (change.stopped !== undefined) this.stopped = change.stopped;
      if (change.starts) {
        if (change.starts.from === 0) this.narrationStarts = [];
        this.narrationStarts.length = change.starts.from;
        for (const at of change.starts.values) this.narrationStarts.push(at);
      }
    }
  }

  // ---- Files -------------------------------------------------------------

  // The encoding of a file, from its first bytes: UTF-16 in either byte
  // order, with its byte-order mark or without (a transcript starts with
  // ASCII text, so every other byte of it is 0), or else bytes as they are,
  // with a UTF-8 byte-order mark dropped.
  function encodingOf(start) {
    if (start[0] === 0xff && start[1] === 0xfe) return { decoder: "utf-16le", skip: 2, name: "UTF-16LE" };
    if (start[0] === 0xfe && start[1] === 0xff) return { decoder: "utf-16be", skip: 2, name: "UTF-16BE" };
    if (start[0] === 0xef && start[1] === 0xbb && start[2] === 0xbf) return { decoder: null, skip: 3, name: "a UTF-8 byte-order mark" };
    const pairs = Math.floor(start.length / 2);
    const zeroAt = (parity) => pairs > 0 && Array.from({ length: pairs }, (_, i) => start[2 * i + parity] === 0 && start[2 * i + 1 - parity] !== 0)
      .every(Boolean);
    if (zeroAt(1)) return { decoder: "utf-16le", skip: 0, name: "UTF-16LE without a byte-order mark" };
    if (zeroAt(0)) return { decoder: "utf-16be", skip: 0, name: "UTF-16BE without a byte-order mark" };
    return { decoder: null, skip: 0, name: null };
  }

  // Between a file and the reader: UTF-16 (what Windows PowerShell 5.1's >
  // writes, and other editors) is made UTF-8, CRLF line ends LF, a file
  // whose lines end in CR alone has them made LF, and a UTF-8 byte-order
  // mark is dropped; converted names each.
  class Opener {
    constructor(reader) {
      this.reader = reader;
      this.start = new Uint8Array(0);
      this.started = false;
      this.utf16 = null;
      this.heldCR = false;
      this.lineEnds = null; // "CR" when the first line end is a CR alone
      this.converted = [];
    }

    push(bytes) {
      if (!this.started) {
        const joined = new Uint8Array(this.start.length + bytes.length);
        joined.set(this.start);
        joined.set(bytes, this.start.length);
        if (joined.length < 8) {
          this.start = joined;
          return;
        }
        bytes = this.begin(joined);
      }
      this.decode(bytes);
    }

    // The file's first bytes decide its encoding.
    begin(bytes) {
      this.started = true;
      this.start = new Uint8Array(0);
      const encoding = encodingOf(bytes.subarray(0, 8));
      if (encoding.decoder) this.utf16 = { decoder: new TextDecoder(encoding.decoder), encoder: new TextEncoder() };
      if (encoding.name) this.converted.push(encoding.name);
      return bytes.subarray(encoding.skip);
    }

    decode(bytes) {
      if (this.utf16) bytes = this.utf16.encoder.encode(this.utf16.decoder.decode(bytes, { stream: true }));
      this.toReader(bytes);
    }

    // The first line end says which a file has: a CR followed by anything
    // but LF makes every CR a line end.
    decideLineEnds(bytes) {
      if (this.lineEnds !== null) return;
      const lf = bytes.indexOf(10);
      const cr = bytes.indexOf(13);
      if (cr < 0 && lf < 0) return;
      if (cr < 0 || (lf >= 0 && lf < cr)) this.lineEnds = "LF";
      else if (cr + 1 < bytes.length) this.lineEnds = bytes[cr + 1] === 10 ? "LF" : "CR";
      if (this.lineEnds === "CR") this.converted.push("CR line ends");
    }

    // CR LF becomes LF; a CR at a chunk's end waits for the next byte.
    toReader(bytes) {
      if (this.heldCR && this.lineEnds === null && bytes.length > 0) this.decideLineEnds(Uint8Array.of(13, bytes[0]));
      this.decideLineEnds(bytes);
      if (this.lineEnds === "CR") {
        if (this.heldCR) this.reader.feed(Uint8Array.of(10));
        this.heldCR = false;
        this.reader.feed(bytes.map((b) => (b === 13 ? 10 : b)));
        return;
      }
      let from = 0;
      let cr = bytes.indexOf(13);
      if (this.heldCR) {
        this.heldCR = false;
        if (bytes.length > 0 && bytes[0] !== 10) this.reader.feed(Uint8Array.of(13));
        else this.noteCRLF();
      }
      while (cr >= 0) {
        if (cr === bytes.length - 1) {
          this.reader.feed(bytes.subarray(from, cr));
          this.heldCR = true;
          return;
        }
        if (bytes[cr + 1] === 10) {
          this.reader.feed(bytes.subarray(from, cr));
          this.noteCRLF();
          from = cr + 1;
        }
        cr = bytes.indexOf(13, cr + 1);
      }
      this.reader.feed(bytes.subarray(from));
    }

    noteCRLF() {
      if (!this.converted.includes("CRLF line ends")) this.converted.push("CRLF line ends");
    }

    finish() {
      if (!this.started) this.decode(this.begin(this.start)); // a file shorter than the bytes that tell
      if (this.utf16) this.toReader(this.utf16.encoder.encode(this.utf16.decoder.decode()));
      if (this.heldCR) this.reader.feed(Uint8Array.of(this.lineEnds === "CR" ? 10 : 13));
      this.heldCR = false;
      this.reader.finish();
    }
  }

  // Reads a File (or Blob) in slices, giving the page's other work a turn
  // between them, so that no file freezes the page.  onProgress(read, total)
  // is called between slices; a signal that is aborted ends the reading.
  async function readFile(file, { hash = null, onProgress = () => {}, signal = null, budget = 40 } = {}) {
    const reader = new TranscriptReader({ hash });
    const opener = new Opener(reader);
    const CHUNK = 1 << 20;
    const SLICE = 1 << 15;
    let since = performance.now();
    for (let at = 0; at < file.size && !reader.stopped; at += CHUNK) {
      const bytes = new Uint8Array(await file.slice(at, at + CHUNK).arrayBuffer());
      for (let i = 0; i < bytes.length && !reader.stopped; i += SLICE) {
        opener.push(bytes.subarray(i, i + SLICE));
        if (performance.now() - since > budget) {
          onProgress(at + i + SLICE, file.size);
          await new Promise((resume) => setTimeout(resume, 0));
          since = performance.now();
          if (signal && signal.aborted) return { reader, converted: opener.converted, cancelled: true };
        }
      }
    }
    opener.finish();
    onProgress(file.size, file.size);
    return { reader, converted: opener.converted, cancelled: false };
  }

  // The program's own hash from its WebAssembly module (an instance that
  // never runs main): the word is copied into the module's hash input.
  function moduleHash(program) {
    const input = program._linprobeHashInput();
    const put = (bytes) => program.HEAPU8.set(bytes, input);
    return {
      fold: (bytes) => (put(bytes), program._linprobeFold(bytes.length) >>> 0),
      bucket: (bytes, size) => (put(bytes), program._linprobeHash(bytes.length, size)),
    };
  }

  Object.assign(exports, {
    TranscriptReader, Opener, readFile, openedSentence, moduleHash, foldArithmetic, latin1, reachable, wordAt, loadFactorText,
    changesSince, newMirrorMark, ReaderMirror, counted, STEP, PROBE_LIMIT, TEXTS, LEFT_OUT, KEPT_STORES, KEPT_CANDIDATES,
  });
})(module.exports);
