// SPDX-License-Identifier: MIT
// Reads linprobe's narration as it streams, and checks every line of it
// against the dialogue's rules: the size, each home slot (with the
// program's own hash, handed in), the occupant named in a collision, each
// candidate in order, the landing in the first free one, every field of
// every listing, each load factor and the abort.  It stops at the first
// line that breaks a rule and says which, keeping the table as it stood
// before that line.
//
// It is fed byte chunks split anywhere: the program's own output, and a
// transcript saved from the page, where each line typed is echoed after
// its prompt.  In a saved transcript the reader follows the program's
// input as the page gave it: echoed lines are words queued for the
// program, and a prompt is glued to narration only while queued words are
// left, so typed text that looks like narration, or the title, is never
// taken for it.
//
// No line is ever kept whole (a listing can be gigabytes, a word too):
// a line keeps its first HEAD_LIMIT and last TAIL_LIMIT bytes, and a word
// its first HEAD_LIMIT bytes, its length, a fingerprint of all its bytes,
// and its home slot.  A word never holds a space, so every narration line
// splits at its spaces while it streams.
//
// Takes nothing from the other files.  Gives view.js, page.js and the
// tests, to require("./transcript.js"): TranscriptReader, Opener, readFile,
// moduleHash, foldArithmetic, reachable, wordAt, latin1, loadFactorText, STEP, PROBE_LIMIT,
// TEXTS, LEFT_OUT, KEPT_STORES and KEPT_CANDIDATES.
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

  // A word for a sentence: its first bytes, and its length when cut.
  function quoted(word) {
    const shown = latin1(word.bytes.subarray(0, 40)).replace(/[\x00-\x1f\x7f-\xff]/g, "?");
    return word.length > 40 ? `“${shown}…” (${word.length} bytes)` : `“${shown}”`;
  }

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

  // What a line says, for a sentence: a prompt and the first 80 bytes
  // after it, where the program's answer is, so that a range line after
  // the size prompt is quoted with its number.
  function shown(line) {
    const prompt = line.prompt || "";
    const clean = (prompt + line.text.slice(0, 80)).replace(/[\x00-\x1f\x7f-\xff]/g, "?");
    return line.length > 80 ? `“${clean}…”` : `“${clean}”`;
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
      if (!this.fault) this.fault = what;
    }

    add(bytes, from, to) {
      this.length += to - from;
      this.tail = (this.tail + latin1(bytes.subarray(Math.max(from, to - 2), to))).slice(-2);
      if (!this.checked) return;
      if (this.word !== null) this.wordFrom = from;
      const size = this.current.size;
      for (let i = from; i < to && !this.fault; i++) {
        const b = bytes[i];
        if (this.slot >= size) return this.fail(`it goes on after the ${size} fields of the table`);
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

    // A taken slot's field is its word and a comma, up to the space.
    endWord() {
      const held = this.expected(this.slot);
      const field = this.word.done();
      const same = field.print === held.field && held.bytes.every((byte, i) => field.bytes[i] === byte);
      if (!same) this.fail(`field ${this.slot} is not ${quoted(held)}, the word in slot ${this.slot}`);
      this.word = null;
      this.next++;
      this.slot++;
    }

    // The fault, or null when the listing was the table.
    done() {
      if (!this.checked)
        return this.length === this.whole ? null : `it is ${this.length} bytes long, where the table's is ${this.whole}`;
      if (this.fault) return this.fault;
      if (this.word !== null) {
        // The line ended in the middle of a field.
        this.word = null;
        return `it ends in field ${this.slot}`;
      }
      if (this.word !== null || this.pair === 1 || this.slot < this.current.size)
        return `it ends after ${this.slot} of the table's ${this.current.size} fields`;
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

  // ---- The reader --------------------------------------------------------

  class TranscriptReader {
    // hash: { fold(bytes), bucket(bytes, M) }, the program's own, to check
    // each home slot; without it home slots are taken as written.  limits:
    // the stores and candidates kept for stepping through.  checkListings:
    // false reads listings without checking their fields.
    constructor(options = {}) {
      this.hash = options.hash || null;
      this.limits = options.limits || { stores: KEPT_STORES, candidates: KEPT_CANDIDATES };
      this.checkListings = options.checkListings !== false;
      this.runs = [];
      this.current = null;      // the run being read (kept or not)
      this.version = 0;         // counts changes, so a drawer knows when to draw
      this.lineNumber = 0;
      this.lineStart = true;
      this.prefix = new Uint8Array(PREFIX);
      this.prefixLength = 0;
      this.line = null;         // the line's accumulator once classified
      this.expect = "title";
      this.mode = null;         // "program" or "page", decided for each run
      this.queue = [];          // page: words typed and not yet read, a count a line
      this.pending = null;      // the store being narrated
      this.tentative = null;    // a line read one way that the next may overturn
      this.stopped = null;      // { line, says, rule, sentence } at the first broken rule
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
      if (this.heldStop) this.stopAt(this.heldStop);
      if (!this.stopped && this.unconfirmed) this.stopAt(this.unconfirmed);
      if (!this.stopped && this.lineNumber === 0) this.notTranscript("it is empty");
      if (!this.stopped && this.runs.length === 0 && !this.current)
        this.notTranscript(`no line of it is the title “${T.TITLE}”`);
      if (!this.stopped && this.tentative) this.confirm();
      if (this.current) this.endRun();
    }

    piece(bytes, from, to) {
      if (from === to) return;
      if (this.lineStart) {
        this.lineStart = false;
        this.lineNumber++;
        this.lineOffset = this.chunkStart + from;
      }
      if (this.line) return this.line.add(bytes, from, to);
      const taken = Math.min(to - from, PREFIX - this.prefixLength);
      const before = this.prefixLength;
      this.prefix.set(bytes.subarray(from, from + taken), this.prefixLength);
      this.prefixLength += taken;
      this.noteWordPrompt(before);
      if (this.prefixLength === PREFIX) {
        this.classify();
        if (from + taken < to) this.line.add(bytes, from + taken, to);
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

    // The line's start is known: a prompt is taken off, and a listing goes
    // to its check, anything else to a line accumulator.
    classify() {
      const start = latin1(this.prefix.subarray(0, this.prefixLength));
      let skip = 0;
      this.prompt = null;
      for (const prompt of [T.SIZE_PROMPT, T.WORD_PROMPT]) {
        if (start.startsWith(prompt)) {
          this.prompt = prompt;
          skip = prompt.length;
        }
      }
      const listing = this.expect === "listing" && this.prompt === null && !this.heldStop;
      this.line = listing ? new ListingCheck(this.current, this.checkListings) : new LineAcc(this.hash);
      if (this.prefixLength > skip) this.line.add(this.prefix, skip, this.prefixLength);
    }

    endLine(atEnd = false) {
      if (this.lineStart) this.lineNumber++;
      if (!this.line) this.classify();
      const acc = this.line;
      this.line = null;
      this.prefixLength = 0;
      this.lineStart = true;
      const line = acc instanceof ListingCheck ? { listing: acc, length: acc.length, text: "", tail: acc.tail }
        : acc.done();
      line.prompt = this.prompt;
      line.number = this.lineNumber;
      line.atEnd = atEnd;
      // A line ending in \r is a line ending in CRLF; the opener has made
      // every one LF before it comes here.
      this.take(line);
    }

    // ---- Lines in order ----

    // One line, after the one before: checked, and when it breaks a rule
    // the reader stops, unless the line before was read one way of two.
    take(line) {
      if (this.heldStop) {
        const held = this.heldStop;
        this.heldStop = null;
        if (this.excuses(line, held)) return this.take(line);
        return this.stopAt(held);
      }
      const before = this.tentative;
      this.tentative = null;
      const fault = this.read(line);
      if (!fault) return;
      if (this.unconfirmed) return this.stopAt(this.unconfirmed);
      if (before) {
        before.otherWay(line, fault);
        if (!this.read(line)) return;
        this.tentative = null;
      }
      this.heldStop = { line, ...fault };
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
      this.expect = "between";
      return true;
    }

    notTranscript(why) {
      this.stopped = { line: 0, says: "", rule: "", sentence: `This file is not a linprobe transcript: ${why}.` };
      this.changed();
    }

    stopAt(held) {
      if (this.runs.length === 0 && !this.current) {
        this.notTranscript(`its first line is not the title “${T.TITLE}”`);
        return;
      }
      const says = held.line.listing ? "a listing" : shown(held.line);
      this.stopped = {
        line: held.line.number,
        says,
        rule: held.rule,
        sentence: `Line ${held.line.number} says ${says}, where the rule gives ${held.rule}: ` +
          "the table is drawn as it stood before that line, and what follows is not drawn.",
      };
      this.changed();
    }

    // Reads a line in the state the lines before left; gives a fault
    // { rule } when the line breaks the dialogue's rules, else null.
    read(line) {
      const handler = this["on_" + this.expect];
      return handler.call(this, line);
    }

    // Between runs: the title starts one; the page's own lines may stand here.
    on_title(line) {
      if (line.prompt === null && line.whole && line.text === T.TITLE) return this.startRun();
      if (this.isPageLine(line)) return null;
      return { rule: `the title “${T.TITLE}”` };
    }

    on_between(line) {
      return this.on_title(line);
    }

    isPageLine(line) {
      return line.prompt === null && line.whole && (/^\[exit status -?[0-9]+\]$/.test(line.text) ||
        isLeftOutLine(line) || line.text === "");
    }

    startRun() {
      if (this.current) this.endRun();
      const run = newRun(this.runs.length);
      this.current = run;
      if (this.keeping()) this.runs.push(run);
      this.mode = null;
      this.queue = [];
      this.expectedSize = undefined;
      this.unconfirmed = null;
      this.narrationStarts = [];
      this.expect = "sizePrompt";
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
      const what = this.runs.some((run) => run.aborted) ? "stores and aborts" : "stores";
      return `The view keeps the first ${this.kept.stores} ${what} to step through (at most ${this.limits.stores}, ` +
        `with ${this.limits.candidates} candidates at most); the ${this.leftOut} after them were checked but are left out.`;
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

    // ---- The size ----

    on_sizePrompt(line) {
      if (line.prompt !== T.SIZE_PROMPT) return { rule: `the size prompt “${T.SIZE_PROMPT}”` };
      if (this.mode === null) return this.firstSizeLine(line);
      if (this.mode === "page" && this.queuedWords() === 0)
        return this.endsRun(line, "size") ? null : this.echo(line, "size");
      if (this.mode === "page") {
        this.expectedSize = undefined; // read from the queue: not known here
        this.takeWord("size");
      }
      return this.sizeAnswer(line);
    }

    // The first size prompt of a run tells the program's own output (its
    // answer glued to the prompt) from a page's transcript (the size typed
    // after it).  The next line settles which, when the typed text looked
    // like the program's answer.
    firstSizeLine(line) {
      const asProgram = this.sizeAnswer(line, true);
      if (asProgram) {
        // Read as typed text until the program's answer to it confirms that.
        this.mode = "page";
        this.unconfirmed = { line, ...asProgram };
        return this.echo(line, "size");
      }
      const saved = this.save();
      this.mode = "program";
      this.sizeAnswer(line);
      this.tentative = {
        // Read as a page's typed text, the size prompt still waits for the
        // program's answer; should none come, the first reading's fault is
        // the file's.
        otherWay: (broken, fault) => {
          this.restore(saved);
          this.mode = "page";
          this.echo(line, "size");
          this.unconfirmed = { line: broken, ...fault };
        },
      };
      return null;
    }

    // The program's answer to a size: the range line, a refusal, or the
    // end of its input.
    sizeAnswer(line, dryRun = false) {
      const text = line.text;
      if (line.whole && text.startsWith(T.RANGE)) {
        const top = decimal(text.slice(T.RANGE.length));
        if (top === null || top >= INT_MAX)
          return { rule: `a range line whose number is M − 1 for a size M from 1 to ${INT_MAX}` };
        const typed = this.expectedSize;
        if (typed === null) return { rule: `“${T.BAD_SIZE}”, as the size typed is none` };
        if (typed !== undefined && top + 1 !== typed)
          return { rule: `“${T.RANGE}${typed - 1}” for the size typed, ${typed}` };
        if (!dryRun) {
          this.setSize(top + 1);
          this.unconfirmed = null;
        }
        return null;
      }
      const noMemory = new RegExp(`^${T.NO_MEMORY}(0|[1-9][0-9]*)${T.NO_MEMORY_END.replace(".", "\\.")}$`).exec(text);
      const typed = this.expectedSize;
      const refusalFits = text === T.BAD_SIZE ? typed === undefined || typed === null
        : noMemory !== null && (typed === undefined || Number(noMemory[1]) === typed);
      if (line.whole && (text === T.BAD_SIZE || noMemory) && !refusalFits)
        return { rule: typed === null ? `“${T.BAD_SIZE}”` : `“${T.RANGE}${typed - 1}”` };
      if (line.whole && (text === T.BAD_SIZE || noMemory)) {
        if (!dryRun) {
          this.expect = "sizePrompt";
          this.unconfirmed = null;
          if (this.mode === "page") this.dropLine();
        }
        return null;
      }
      if (line.length === 0 && line.prompt !== null) {
        if (!dryRun) this.endInput(line);
        return null;
      }
      return { rule: `the range line “${T.RANGE}” and M − 1` };
    }

    setSize(size) {
      const run = this.current;
      run.size = size;
      run.takenByRemainder = new Array(gcd(STEP, size)).fill(0);
      this.expect = "blank";
      this.changed();
    }

    // ---- The page's typed lines ----

    // A line typed while the program waited for input: its words are queued
    // for it.  After a size prompt the first word is the size.
    echo(line, phase, typedPrompt = false) {
      const before = this.queuedWords();
      const words = line.words + (typedPrompt && line.prompt ? line.prompt.split(" ").length - 1 : 0);
      this.queue.push(words);
      if (phase === "size" && before === 0 && line.words > 0) {
        this.expectedSize = typedSize(line.text);
        this.sizeLeavesWord = /^[ \t\v\f\r]*[+-]?[0-9]+[^0-9 \t\v\f\r]/.test(line.text);
      }
      this.expect = words > 0 || before > 0 ? (phase === "size" ? "pageSize" : "pageWord") : (phase === "size" ? "pageSizeWait" : "pageWordWait");
      return null;
    }

    queuedWords() {
      return this.queue.reduce((total, count) => total + count, 0);
    }

    // The program reads a word (or the size) from the queue.
    takeWord(phase) {
      while (this.queue.length > 0 && this.queue[0] === 0) this.queue.shift();
      if (this.queue.length === 0) return;
      // A size glued to a word ("10cat") leaves the word queued.
      if (phase === "size" && this.expectedSize !== null && this.expectedSize !== undefined && this.sizeLeavesWord) {
        this.sizeLeavesWord = false;
        return;
      }
      this.queue[0]--;
    }

    // A refused size drops the rest of its line.
    dropLine() {
      while (this.queue.length > 0 && this.queue[0] === 0) this.queue.shift();
      this.queue.shift();
    }

    // Still waiting: every line is typed text until one holds a word.
    on_pageSizeWait(line) {
      if (this.endsRun(line, "size")) return null;
      return this.echo(line, "size", true);
    }

    on_pageWordWait(line) {
      if (this.endsRun(line, "word")) return null;
      return this.echo(line, "word", true);
    }

    // A word was typed: the program's answer comes next, unless more lines
    // were typed at once.  A line that reads as its answer is taken for it
    // until the line after says otherwise.
    on_pageSize(line) {
      if (this.endsRun(line, "size")) return null;
      if (line.prompt === null && !this.sizeAnswer(line, true)) return this.tentatively(line, () => {
        this.takeWord("size");
        this.sizeAnswer(line);
      }, "size");
      return this.echo(line, "size", true);
    }

    on_pageWord(line) {
      if (this.endsRun(line, "word")) return null;
      if (line.prompt === null && !this.hashedLine(line, true)) return this.tentatively(line, () => {
        this.takeWord("word");
        this.hashedLine(line);
      }, "word");
      return this.echo(line, "word", true);
    }

    tentatively(line, asProgram, phase) {
      const saved = this.save();
      asProgram();
      this.tentative = {
        otherWay: () => {
          this.restore(saved);
          this.echo(line, phase, true);
        },
      };
      return null;
    }

    // While the program waits, Ctrl-C (^C after the prompt or the typed
    // text) or the run's end ([exit status N]) may come; a line typed to
    // look like them is overturned by the line after it.
    endsRun(line, phase) {
      const interrupted = line.whole && /\^C$/.test(line.text);
      const status = line.prompt === null && line.whole && /^\[exit status -?[0-9]+\]$/.test(line.text);
      if (!interrupted && !status) return false;
      const saved = this.save();
      const run = this.current;
      this.expect = interrupted ? "interrupted" : "between";
      this.tentative = {
        otherWay: () => {
          this.current = run;
          run.ended = false;
          this.restore(saved);
          this.echo(line, phase, line.prompt === null);
        },
      };
      return true;
    }

    on_interrupted(line) {
      if (line.prompt === null && line.whole && /^\[exit status -?[0-9]+\]$/.test(line.text)) {
        this.expect = "between";
        return null;
      }
      return { rule: "the page's “[exit status 130]” after Ctrl-C" };
    }

    save() {
      return { expect: this.expect, pending: this.pending, mode: this.mode, queue: this.queue.slice(),
        run: this.current, runs: this.runs.length, size: this.current.size, expectedSize: this.expectedSize };
    }

    restore(saved) {
      Object.assign(this, { expect: saved.expect, pending: saved.pending, mode: saved.mode, queue: saved.queue,
        expectedSize: saved.expectedSize });
      this.current = saved.run;
      this.current.ended = false;
      this.runs.length = saved.runs;
      if (saved.size === null) this.current.size = null;
    }

    confirm() {
      this.tentative = null;
    }

    // ---- A store ----

    on_blank(line) {
      if (line.prompt === null && line.length === 0) {
        this.expect = "wordPrompt";
        return null;
      }
      return { rule: "an empty line before the word prompt" };
    }

    on_wordPrompt(line) {
      if (line.prompt !== T.WORD_PROMPT) return { rule: `the word prompt “${T.WORD_PROMPT}”` };
      if (this.mode === "page" && this.queuedWords() === 0)
        return this.endsRun(line, "word") ? null : this.echo(line, "word");
      if (line.length === 0) {
        this.endInput(line);
        return null;
      }
      if (this.mode === "program" && line.whole && line.text === T.TITLE) return this.startRun();
      if (this.mode === "page") this.takeWord("word");
      return this.hashedLine(line);
    }

    // A prompt with nothing after it: the program's input ended there.
    endInput(line) {
      this.expect = "ended";
      this.endedAt = line.number;
    }

    // After the run's end only a new run, or the page's own lines.
    on_ended(line) {
      this.endRun();
      this.expect = "between";
      const fault = this.on_title(line);
      if (fault) fault.rule = `a new run's title “${T.TITLE}”, as the prompt alone on line ${this.endedAt} ends the run`;
      return fault;
    }

    hashedLine(line, dryRun = false) {
      const home = line.whole && line.text.startsWith(T.HASHED) ? decimal(line.text.slice(T.HASHED.length)) : null;
      if (home === null || home >= this.current.size)
        return { rule: `“${T.HASHED}” and a slot from 0 to ${this.current.size - 1}` };
      if (!dryRun) {
        this.pending = { home, word: null, collidedWith: null, candidates: [], line: line.number };
        this.expect = "hashed";
      }
      return null;
    }

    // The word of a narration line, between its fixed tokens: the line's
    // tokens are split at single spaces, and a word holds no space.
    wordOf(line, before, after) {
      const tokens = line.tokens;
      if (line.spaces !== before.length + after.length) return null;
      for (let i = 0; i < before.length; i++)
        if (!tokenIs(tokens[i], before[i])) return null;
      for (let i = 0; i < after.length; i++) {
        if (after[i] === null) continue;
        if (!tokenIs(tokens[before.length + 1 + i], after[i])) return null;
      }
      const word = tokens[before.length];
      return word.length > 0 ? word : null;
    }

    // The word's home slot must be the one the line before said.
    homeFault(acc) {
      const pending = this.pending;
      if (!this.hash || !acc.hash) return null; // (a hash handed in while the line streamed)
      const home = acc.home(this.current.size);
      return home === pending.home ? null
        : { rule: `a word whose home slot is ${pending.home}, and the program's hash puts this one in slot ${home}` };
    }

    on_hashed(line) {
      const run = this.current;
      const pending = this.pending;
      const occupant = run.slotWord.get(pending.home);
      if (!occupant) {
        const storeRule = { rule: `“${T.STORED}”, the word, “${T.AT}${pending.home}”, as slot ${pending.home} is free` };
        if (line.prompt !== null || !line.text.startsWith(T.STORED)) return storeRule;
        const acc = this.wordOf(line, ["storing"], ["at", "location", String(pending.home)]);
        if (!acc) return storeRule;
        const fault = this.homeFault(acc);
        if (fault) return fault;
        return this.store(acc.withSum(), pending.home);
      }
      const collisionRule = { rule: `“${T.COLLISION}”, the word, “${T.COLLIDES}${quoted(occupant).slice(1, -1)}”, ` +
        `as slot ${pending.home} holds ${quoted(occupant)}` };
      if (line.prompt !== null || !line.text.startsWith(T.COLLISION)) return collisionRule;
      const acc = this.wordOf(line, ["COLLISION", "-"], ["collides", "with", null]);
      if (!acc) return collisionRule;
      const named = line.tokens[5].done();
      if (!sameWord(named, occupant))
        return { rule: `the occupant of slot ${pending.home}, ${quoted(occupant)}, after “collides with”` };
      const fault = this.homeFault(acc);
      if (fault) return fault;
      pending.word = acc.withSum();
      pending.collidedWith = occupant;
      this.expect = "startProbing";
      return null;
    }

    on_startProbing(line) {
      if (line.prompt === null && line.whole && line.text === T.START_PROBING) {
        this.expect = "candidate";
        return null;
      }
      return { rule: `“${T.START_PROBING}”` };
    }

    // The k-th candidate is (home + STEP k) mod M; after a free one comes
    // the store, after the 999th the abort.
    nextCandidate() {
      const pending = this.pending;
      const k = pending.candidates.length + 1;
      return Number((BigInt(pending.home) + BigInt(STEP) * BigInt(k)) % BigInt(this.current.size));
    }

    on_candidate(line) {
      const pending = this.pending;
      const run = this.current;
      const last = pending.candidates[pending.candidates.length - 1];
      const atLimit = pending.candidates.length === PROBE_LIMIT - 1;
      if (!atLimit && pending.candidates.length > 0 && !run.slotWord.has(last)) {
        const rule = { rule: `“${T.PROBE_STORED}”, the word, “${T.AT}${last}”, as candidate slot ${last} is free` };
        if (line.prompt !== null || !line.text.startsWith(T.PROBE_STORED)) return rule;
        const acc = this.wordOf(line, ["Probe", "Succeeded:", "storing"], ["at", "location", String(last)]);
        if (!acc) return rule;
        if (!sameWord(acc.done(), pending.word)) return { rule: `the word that collided, ${quoted(pending.word)}` };
        return this.store(pending.word, last);
      }
      if (atLimit) {
        if (line.prompt === null && line.length === 0) {
          this.expect = "abort";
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

    on_abort(line) {
      if (line.prompt === null && line.whole && line.text === T.ABORT) {
        this.expect = "abortKey";
        return null;
      }
      return { rule: `“${T.ABORT}”` };
    }

    on_abortKey(line) {
      const acc = line.prompt === null ? this.wordOf(line, ["Key"], ["not", "saved", "***"]) : null;
      if (!acc || !sameWord(acc.done(), this.pending.word))
        return { rule: `“${T.ABORT_KEY}${quoted(this.pending.word).slice(1, -1)}${T.NOT_SAVED}”` };
      this.abort();
      return null;
    }

    on_listing(line) {
      const fault = line.listing ? line.listing.done() : "it is no listing";
      if (fault) return { rule: `the listing of the table, and ${fault}` };
      this.expect = "load";
      return null;
    }

    on_load(line) {
      const run = this.current;
      const factor = loadFactorText(run.stores, run.size);
      if (line.prompt === null && line.whole && line.text === T.LOAD + factor) {
        const step = run.steps[run.steps.length - 1];
        if (step && this.lastKept) step.loadFactor = factor;
        this.expect = "blank";
        this.changed();
        return null;
      }
      return { rule: `“${T.LOAD}${factor}”, ${run.stores} stores in ${run.size} slots` };
    }

    // A store line: the word lands, and the table and its figures move on.
    store(word, slot) {
      const run = this.current;
      const pending = this.pending;
      run.stores++;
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
      this.expect = "listing";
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
      this.expect = "ended";
      this.changed();
    }

    changed() {
      this.version++;
    }
  }

  // The page's own line, at the end of a run it saved only in part.
  function isLeftOutLine(line) {
    return line.prompt === null && line.whole && line.text.startsWith(LEFT_OUT) && line.text.endsWith("]");
  }

  function tokenIs(acc, text) {
    return acc.length === text.length && latin1(acc.head.subarray(0, acc.length)) === text;
  }

  // The size the program reads from a typed line: an optional sign and
  // digits at the start of its first word; null when that is no size.
  function typedSize(text) {
    const found = /^[ \t\v\f\r]*([+-]?)([0-9]*)/.exec(text);
    if (!found || found[2] === "" || found[1] === "-") return null;
    const value = Number(found[2].replace(/^0+(?=.)/, "").slice(0, 12));
    return value >= 1 && value <= INT_MAX ? value : null;
  }

  // ---- Files -------------------------------------------------------------

  // Between a file and the reader: a file that Windows PowerShell 5.1
  // wrote (UTF-16LE with a byte-order mark) is made UTF-8, CRLF line ends
  // LF, and a UTF-8 byte-order mark is dropped; converted names each.
  class Opener {
    constructor(reader) {
      this.reader = reader;
      this.start = new Uint8Array(0);
      this.started = false;
      this.utf16 = null;
      this.heldCR = false;
      this.converted = [];
    }

    push(bytes) {
      if (!this.started) {
        const joined = new Uint8Array(this.start.length + bytes.length);
        joined.set(this.start);
        joined.set(bytes, this.start.length);
        if (joined.length < 3) {
          this.start = joined;
          return;
        }
        this.started = true;
        bytes = joined;
        if (bytes[0] === 0xff && bytes[1] === 0xfe) {
          this.utf16 = { decoder: new TextDecoder("utf-16le"), encoder: new TextEncoder() };
          this.converted.push("UTF-16LE");
          bytes = bytes.subarray(2);
        } else if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
          this.converted.push("a UTF-8 byte-order mark");
          bytes = bytes.subarray(3);
        }
      }
      if (this.utf16) bytes = this.utf16.encoder.encode(this.utf16.decoder.decode(bytes, { stream: true }));
      this.toReader(bytes);
    }

    // CR LF becomes LF; a CR at a chunk's end waits for the next byte.
    toReader(bytes) {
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
      if (!this.started) {
        this.started = true;
        const start = this.start;
        this.start = new Uint8Array(0);
        if (start.length > 0) this.push(start);
      }
      if (this.utf16) this.toReader(this.utf16.encoder.encode(this.utf16.decoder.decode()));
      if (this.heldCR) this.reader.feed(Uint8Array.of(13));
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
    TranscriptReader, Opener, readFile, moduleHash, foldArithmetic, latin1, reachable, wordAt, loadFactorText,
    STEP, PROBE_LIMIT, TEXTS, LEFT_OUT, KEPT_STORES, KEPT_CANDIDATES,
  });
})(module.exports);
