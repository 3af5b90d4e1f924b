// SPDX-License-Identifier: MIT
// Predict's hold on the live run's narration: from the run's reader and
// the number of its stores that may be on screen, which parts of each
// write the screen shows now and which wait, and when the program waits
// for an answer.  It takes nothing from the page, so that it can be
// tested, and run, wherever the reader is fed.
//
// Gives page.js NarrationHold.
"use strict";
(function () {
  class NarrationHold {
    constructor(reader, stores) {
      this.reader = reader;  // the live run's, fed each write before the hold sees it
      this.stores = stores;  // stores of the run that may be on screen
      this.pieces = [];      // { at, bytes }: what is held, at its offset in the output
    }

    // Where, in the run's output, what is held back starts: Infinity when
    // nothing is to be held.
    from() {
      if (this.stores === Infinity) return Infinity;
      const at = this.reader.narrationStarts[this.stores];
      return at === undefined ? Infinity : at;
    }

    // The first store not allowed is narrated far enough to be asked.
    storeReady() {
      const run = this.reader.run;
      return this.stores !== Infinity && run !== null && run.steps.length > this.stores;
    }

    get holding() {
      return this.pieces.length > 0;
    }

    // The program waits while it holds a store that can be asked.
    get waits() {
      return this.holding && this.storeReady();
    }

    // The write that the reader has just been fed: gives the parts of the
    // output to show now, in order.
    write(bytes) {
      const end = this.reader.bytes;
      const start = end - bytes.length;
      if (!this.holding) {
        const from = this.from();
        if (from >= end) return [bytes];
        const cut = Math.max(0, from - start);
        this.pieces.push({ at: start + cut, bytes: bytes.slice(cut) });
        return cut > 0 ? [bytes.subarray(0, cut)] : [];
      }
      this.pieces.push({ at: start, bytes: bytes.slice() });
      return this.release(); // what is held may be allowed by now (a run past what the view keeps)
    }

    // Another number of stores allowed: gives what may be shown now.
    allow(stores) {
      this.stores = stores;
      return this.release();
    }

    // What is held up to where the hold now starts (everything, with
    // Infinity), taken from what is held.
    release(from = this.from()) {
      const shown = [];
      while (this.holding && this.pieces[0].at < from) {
        const piece = this.pieces[0];
        const end = Math.min(piece.bytes.length, from - piece.at);
        shown.push(piece.bytes.subarray(0, end));
        if (end < piece.bytes.length) {
          piece.bytes = piece.bytes.subarray(end);
          piece.at += end;
          break;
        }
        this.pieces.shift();
      }
      return shown;
    }
  }
  module.exports = { NarrationHold };
})();
