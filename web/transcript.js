// SPDX-License-Identifier: MIT
// Reads linprobe's narration as it streams: the table size, every store
// (home slot, the occupant it collided with, each candidate, where it
// landed) and the abort. It is fed byte chunks split anywhere; the program's
// own output, a transcript saved from the page (typed input echoed after a
// prompt) and piped output (the next line glued to a prompt) all read the
// same. A listing line can be gigabytes, so no line is ever kept whole: only
// its first HEAD_LIMIT bytes and its last TAIL_LIMIT bytes.
"use strict";
(function (exports) {
  const HEAD_LIMIT = 1024;
  const TAIL_LIMIT = 32;
  const STEP = 5;
  const PROBE_LIMIT = 1000; // the collision counter's value at the abort

  const TITLE = "Hash Table - Linear Probing (Practice - solved)";
  const SIZE_PROMPT = "Enter an INTEGER SIZE for your hash table (ex M=10): ";
  const WORD_PROMPT = "Enter a key word to insert: ";
  const RANGE = "Your hash function will create values from zero to ";
  const HASHED = "Your key word hashed to ";
  const COLLISION = "COLLISION - ";
  const COLLIDES = " collides with ";
  const CANDIDATE = "Possible probe location = ";
  const STORED = "storing ";
  const PROBE_STORED = "Probe Succeeded: storing ";
  const AT = " at location ";
  const LOAD = "Table load factor = ";
  const ABORT = "*** Abort infinite loop in hash table after ";

  function latin1(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    return text;
  }

  function bytesOf(text) {
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }

  // A decimal number that is the whole of text, or null.
  function wholeNumber(text) {
    return /^[0-9]{1,10}$/.test(text) ? Number(text) : null;
  }

  // One line as the reader keeps it: its first bytes, its last bytes and
  // its length. text is the head in latin1, one character a byte.
  function lineView(head, tail, length) {
    return { text: latin1(head), tail: latin1(tail), length, whole: length <= HEAD_LIMIT };
  }

  // A word that stands between a known prefix and a known suffix of a line:
  // its bytes (cut when the line was longer than what is kept) and its
  // length in bytes.
  function wordBetween(line, prefixLength, suffixLength) {
    const length = line.length - prefixLength - suffixLength;
    const kept = Math.max(0, Math.min(length, line.text.length - prefixLength));
    return { bytes: bytesOf(line.text.substr(prefixLength, kept)), length };
  }

  // "storing w at location b", and the same after "Probe Succeeded: ".
  function parseStore(line, prefix) {
    if (!line.text.startsWith(prefix)) return null;
    const end = line.whole ? line.text : line.tail;
    const found = / at location ([0-9]{1,10})$/.exec(end);
    if (!found) return null;
    const word = wordBetween(line, prefix.length, found[0].length);
    return word.length > 0 ? { word, slot: Number(found[1]) } : null;
  }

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
      size: null,        // M, once the range line has come
      steps: [],         // every store, and the abort, in order
      slotStep: new Map(), // taken slot -> the step that stored into it
      runStartOf: new Map(),
      runEndOf: new Map(),
      runs: 0,
      longest: 0,
      candidates: 0,
      takenByRemainder: new Array(STEP).fill(0),
      aborted: false,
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
    return {
      taken: run.slotStep.size,
      runs,
      longest,
      candidates: run.candidates,
      words: run.steps.length + 1,
    };
  }

  class TranscriptReader {
    constructor() {
      this.runs = [];
      this.version = 0; // counts changes, so a drawer knows when to draw
      this.head = new Uint8Array(HEAD_LIMIT);
      this.headLength = 0;
      this.tail = new Uint8Array(TAIL_LIMIT);
      this.tailLength = 0;
      this.lineLength = 0;
      this.state = "start";
      this.pending = null;
    }

    get run() {
      return this.runs.length > 0 ? this.runs[this.runs.length - 1] : null;
    }

    // Takes the next bytes of output, split anywhere.
    feed(bytes) {
      let at = 0;
      while (at < bytes.length) {
        const newline = bytes.indexOf(10, at);
        const end = newline < 0 ? bytes.length : newline;
        this.keep(bytes.subarray(at, end));
        if (newline < 0) break;
        this.endLine();
        at = newline + 1;
      }
    }

    // Keeps what a line needs of this piece of it.
    keep(piece) {
      this.lineLength += piece.length;
      if (this.headLength < HEAD_LIMIT) {
        const taken = piece.subarray(0, HEAD_LIMIT - this.headLength);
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
    }

    endLine() {
      const line = lineView(this.head.subarray(0, this.headLength), this.tail.subarray(0, this.tailLength),
        this.lineLength);
      this.headLength = 0;
      this.tailLength = 0;
      this.lineLength = 0;
      this.take(line);
    }

    // One whole line, read in the light of what came before it.
    take(line) {
      // After a prompt comes either the echo of what was typed, which is
      // not read, or the program's next line glued on (and after the last
      // prompt of a run, the next run's title when files are joined).
      for (const prompt of [SIZE_PROMPT, WORD_PROMPT]) {
        if (line.text.startsWith(prompt)) {
          line = { ...line, text: line.text.slice(prompt.length), length: line.length - prompt.length };
          line.whole = line.length <= line.text.length;
        }
      }
      if (line.whole && line.text === TITLE) return this.startRun();
      if (this.state === "listing") {
        this.state = "word";
        return;
      }
      if (!line.whole && !/^(storing|Probe|COLLISION)/.test(line.text)) return;
      this.takeNarration(line);
    }

    takeNarration(line) {
      const text = line.text;
      const run = this.run;
      if (!run) return;
      if (this.state === "size") {
        const top = text.startsWith(RANGE) ? wholeNumber(text.slice(RANGE.length)) : null;
        if (top !== null && top < 2147483647) this.setSize(top + 1);
        return;
      }
      if (run.size === null || this.state === "aborted") return;
      if (text.startsWith(HASHED)) {
        const home = wholeNumber(text.slice(HASHED.length));
        if (home !== null && home < run.size) {
          this.pending = { home, word: null, collidedWith: null, candidates: [] };
          this.state = "hashed";
        }
        return;
      }
      // The load factor closes a store, even when a transcript put a note
      // of its own between the listing and it.
      const last = run.steps[run.steps.length - 1];
      if (text.startsWith(LOAD) && last && last.loadFactor === null && this.state !== "hashed" && this.state !== "probing") {
        last.loadFactor = text.slice(LOAD.length);
        this.state = "word";
        this.changed();
        return;
      }
      if (this.state === "hashed") return this.takeHashed(line);
      if (this.state === "probing") return this.takeProbing(line);
    }

    takeHashed(line) {
      const text = line.text;
      const store = parseStore(line, STORED);
      if (store) return this.store(store, this.pending.home);
      if (!text.startsWith(COLLISION)) return;
      const space = text.indexOf(" ", COLLISION.length);
      if (space >= 0) {
        if (!text.startsWith(COLLIDES, space)) return;
        this.pending.word = wordBetween({ ...line, length: space }, COLLISION.length, 0);
        this.pending.collidedWith = wordBetween(line, space + COLLIDES.length, 0);
      } else {
        // A word longer than the head: the occupant is at the tail, if short.
        const at = line.tail.lastIndexOf(COLLIDES);
        if (at < 0) return;
        const occupant = line.tail.slice(at + COLLIDES.length);
        this.pending.word = wordBetween(line, COLLISION.length, COLLIDES.length + occupant.length);
        this.pending.collidedWith = { bytes: bytesOf(occupant), length: occupant.length };
      }
      this.state = "probing";
    }

    takeProbing(line) {
      const text = line.text;
      const pending = this.pending;
      if (text.startsWith(CANDIDATE)) {
        const slot = wholeNumber(text.slice(CANDIDATE.length));
        if (slot !== null && slot < this.run.size) {
          pending.candidates.push(slot);
          this.changed();
        }
        return;
      }
      const store = parseStore(line, PROBE_STORED);
      if (store) return this.store(store, pending.candidates[pending.candidates.length - 1]);
      if (text.startsWith(ABORT)) return this.abort();
    }

    startRun() {
      this.runs.push(newRun(this.runs.length));
      this.state = "size";
      this.pending = null;
      this.changed();
    }

    setSize(size) {
      this.run.size = size;
      this.state = "word";
      this.changed();
    }

    // A store line: the word lands, and the table and its figures move on.
    store({ word, slot }, expectedSlot) {
      const run = this.run;
      const pending = this.pending;
      if (slot >= run.size || slot !== expectedSlot || run.slotStep.has(slot)) return;
      run.candidates += pending.candidates.length;
      run.slotStep.set(slot, run.steps.length);
      run.takenByRemainder[slot % STEP] += 1;
      noteRun(run, slot);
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
      this.pending = null;
      this.state = "listing";
      this.changed();
    }

    // The abort: the word is not stored, and the run is over.
    abort() {
      const run = this.run;
      const pending = this.pending;
      run.candidates += pending.candidates.length;
      run.aborted = true;
      const remainder = pending.home % STEP;
      run.steps.push({
        kind: "abort",
        word: pending.word,
        home: pending.home,
        collidedWith: pending.collidedWith,
        candidates: pending.candidates,
        landing: null,
        loadFactor: null,
        freeReachable: run.size % STEP === 0 ? run.size / STEP - run.takenByRemainder[remainder] : null,
        stats: stats(run),
      });
      this.pending = null;
      this.state = "aborted";
      this.changed();
    }

    changed() {
      this.version++;
    }
  }

  // The slots a word with this home slot can reach: every slot, unless M
  // is a multiple of 5, when only those with the home slot's remainder.
  function reachable(size, home, slot) {
    return size % STEP !== 0 || slot % STEP === home % STEP;
  }

  // The word in slot as the table stood after the first count steps of
  // run, or null when it was free then.
  function wordAt(run, slot, count) {
    const step = run.slotStep.get(slot);
    return step !== undefined && step < count ? run.steps[step].word : null;
  }

  exports.STEP = STEP;
  exports.PROBE_LIMIT = PROBE_LIMIT;
  exports.TEXTS = { TITLE, SIZE_PROMPT, WORD_PROMPT, RANGE, HASHED, COLLISION, COLLIDES, CANDIDATE, STORED, PROBE_STORED, AT,
    LOAD, ABORT };
  exports.TranscriptReader = TranscriptReader;
  exports.latin1 = latin1;
  exports.reachable = reachable;
  exports.wordAt = wordAt;
})(typeof module !== "undefined" && module.exports ? module.exports : (window.linprobeTranscript = {}));
