// SPDX-License-Identifier: MIT
// The screen's side of the program's output: its writes split into lines,
// a line too long to show whole folded to a row of its start and a marker,
// control codes shown instead of obeyed, and what is to be shown gathered
// into writes for the terminal.  It runs where the program runs, in the
// page's Worker, so that the page's own thread only draws.
//
// Takes nothing.  Gives ScreenLines, visible, foldMarker, joinBytes and
// takeInput.
"use strict";
(function () {
  // A line longer than LONGEST_WHOLE is folded on screen: as much of its
  // start as fills one row of the terminal, then a marker.  The longest
  // line of the test table's cases (a table of 20000 slots) is 40001 bytes
  // and shows whole.  A folded listing takes two rows or so, so the
  // narration of the last stores stays on screen above it, and it keeps a
  // huge listing quick: each kilobyte shown costs the terminal about a
  // quarter of a millisecond.
  const LONGEST_WHOLE = 40 * 1024;
  // A small table's listing is a write a line, and every write the
  // terminal takes costs it more than its bytes: what is shown is gathered
  // up to GATHERED_MOST bytes.
  const GATHERED_MOST = 1 << 15;
  const encoder = new TextEncoder();

  function joinBytes(parts) {
    const all = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }

  // A control code in the output is shown, not obeyed: the program's bytes
  // (which are the learner's words) cannot hide text, clear the scrollback
  // or change how the terminal takes a paste.  C0 codes and DEL appear as
  // ^X, C1 codes (U+0080 to U+009F, C2 80 to C2 9F in UTF-8) as <U+00XX>.
  function isPlain(byte) {
    return (byte >= 0x20 && byte !== 0x7f && byte !== 0xc2) || byte === 9;
  }

  // The bytes as shown, and a C2 at their end held for the next bytes,
  // which say whether it starts a C1 code.
  function visible(bytes, held) {
    let plain = true;
    for (let i = 0; i < bytes.length && plain; i++) plain = isPlain(bytes[i]);
    if (plain && held === null) return { text: bytes, held: null };
    const all = held === null ? bytes : joinBytes([Uint8Array.of(held), bytes]);
    const out = [];
    let from = 0;
    const flush = (to) => {
      if (to > from) out.push(all.subarray(from, to));
    };
    for (let i = 0; i < all.length; i++) {
      const byte = all[i];
      if (isPlain(byte)) continue;
      if (byte === 0xc2) {
        if (i + 1 === all.length) {
          flush(i);
          return { text: joinBytes(out), held: 0xc2 };
        }
        if (all[i + 1] < 0x80 || all[i + 1] > 0x9f) continue;
        flush(i);
        out.push(encoder.encode(`<U+00${all[i + 1].toString(16).toUpperCase()}>`));
        from = ++i + 1;
        continue;
      }
      flush(i);
      out.push(encoder.encode(byte === 0x7f ? "^?" : "^" + String.fromCharCode(byte + 64)));
      from = i + 1;
    }
    flush(all.length);
    return { text: joinBytes(out), held: null };
  }

  function foldMarker(hidden) {
    return `\x1b[7m … ${hidden} more bytes of this line: Save transcript keeps them all, ` +
      `and the table view shows the table \x1b[0m`;
  }

  const isContinuation = (byte) => byte >= 0x80 && byte < 0xc0;

  const freshLine = () => ({ shown: 0, characters: 0, waiting: [], waitingBytes: 0, hidden: 0, held: null });

  // As many of a line's first characters as a row of the terminal holds
  // are shown as they come; the rest waits until the line ends, to be
  // shown whole, or as soon as the line grows past LONGEST_WHOLE is
  // counted for the marker instead.  Lines are cut at a character's start,
  // and characters, not bytes, fill the row.  handOver(bytes) takes the
  // gathered bytes, a copy of its own.
  class ScreenLines {
    constructor(handOver, columns = 80) {
      this.out = handOver;
      this.columns = columns;
      this.line = freshLine();
      this.gathered = new Uint8Array(GATHERED_MOST);
      this.gatheredLength = 0;
    }

    // Shows one write of the program, whose first known bytes are known to
    // hold no line end (a listing's fields, measured already).
    write(bytes, known = 0) {
      if (known > 0) this.lineGoesOn(bytes.subarray(0, known));
      let from = known;
      while (from < bytes.length) {
        from = this.wholeLines(bytes, from);
        if (from === bytes.length) break;
        const newline = bytes.indexOf(10, from);
        const end = newline < 0 ? bytes.length : newline;
        if (end > from) this.lineGoesOn(bytes.subarray(from, end));
        if (newline < 0) break;
        this.lineEnds(bytes.subarray(newline, newline + 1));
        from = newline + 1;
      }
    }

    // Nearly every line is plain, shows whole and comes in one write, so it
    // is shown as it is, newline and all, and a run of them at once: the
    // general way below copies a line longer than a row twice and looks at
    // it twice, which took twice the time on a small table's listings.
    // Gives where the run of such lines from from ends.
    wholeLines(bytes, from) {
      const line = this.line;
      if (line.characters !== 0 || line.hidden !== 0 || line.waitingBytes !== 0 || line.held !== null) return from;
      let end = from; // after the last newline of the run
      for (;;) {
        // A line that does not end in this write, or is too long to show
        // whole, is not looked at here: a huge listing's is not looked at
        // at all.
        const newline = bytes.indexOf(10, end);
        if (newline < 0 || newline - end > LONGEST_WHOLE) break;
        let plain = true;
        for (let i = end; i < newline && plain; i++) plain = isPlain(bytes[i]);
        if (!plain) break;
        end = newline + 1;
      }
      if (end > from) this.queue(bytes.subarray(from, end));
      return end;
    }

    // Everything gathered goes to the terminal.
    handOver() {
      if (this.gatheredLength === 0) return;
      const bytes = this.gathered.slice(0, this.gatheredLength);
      this.gatheredLength = 0;
      this.out(bytes);
    }

    // The line so far is shown whole (a prompt, while the program waits
    // at it), and handed over.
    showLine() {
      this.showWaiting();
      this.handOver();
    }

    // The page writes text of its own: what the line has shown stays, and
    // the program's next bytes start a line of the screen's.
    breakLine() {
      this.showLine();
      this.line = freshLine();
    }

    queue(bytes) {
      if (this.gatheredLength + bytes.length > GATHERED_MOST) this.handOver();
      if (bytes.length > GATHERED_MOST) {
        this.out(bytes.slice());
        return;
      }
      this.gathered.set(bytes, this.gatheredLength);
      this.gatheredLength += bytes.length;
    }

    showPiece(bytes) {
      const seen = visible(bytes, this.line.held);
      this.line.held = seen.held;
      this.queue(seen.text);
    }

    // A piece of the current line, without its newline.
    lineGoesOn(piece) {
      const line = this.line;
      if (line.hidden > 0) {
        line.hidden += piece.length;
        return;
      }
      const row = this.columns;
      // The rest of the row's last character may come in the next write.
      if (line.waitingBytes === 0 && (line.characters < row || isContinuation(piece[0]))) {
        let cut = 0;
        if (piece.length <= row - line.characters) {
          // Fewer bytes than the row has room for characters: all of it fits.
          for (const byte of piece) if (!isContinuation(byte)) line.characters++;
          cut = piece.length;
        } else {
          for (; cut < piece.length; cut++) {
            if (isContinuation(piece[cut])) continue;
            if (line.characters === row) break;
            line.characters++;
          }
        }
        this.showPiece(piece.subarray(0, cut));
        line.shown += cut;
        piece = piece.subarray(cut);
      }
      if (piece.length === 0) return;
      if (line.shown + line.waitingBytes + piece.length <= LONGEST_WHOLE) {
        line.waiting.push(piece.slice());
        line.waitingBytes += piece.length;
      } else {
        line.hidden = line.waitingBytes + piece.length;
        line.waiting = [];
        line.waitingBytes = 0;
      }
    }

    showWaiting() {
      const line = this.line;
      for (const piece of line.waiting) this.showPiece(piece);
      line.shown += line.waitingBytes;
      line.waiting = [];
      line.waitingBytes = 0;
    }

    // The end of the current line: newline is its newline byte.
    lineEnds(newline) {
      this.showWaiting();
      if (this.line.held !== null) this.queue(Uint8Array.of(this.line.held));
      if (this.line.hidden > 0) this.queue(encoder.encode(foldMarker(this.line.hidden)));
      this.queue(newline);
      this.line = freshLine();
    }
  }

  // A queue of input as the program reads it: at most size bytes at a time
  // from the first line, and null for the end of input.  The run's Worker
  // and the page's replay of a run for Save transcript read their input so.
  function takeInput(queue, size) {
    const first = queue[0];
    if (first === null) return new Uint8Array(0);
    if (first.length <= size) {
      queue.shift();
      return first;
    }
    queue[0] = first.subarray(size);
    return first.subarray(0, size);
  }

  module.exports = { ScreenLines, visible, foldMarker, joinBytes, takeInput, LONGEST_WHOLE, GATHERED_MOST };
})();
