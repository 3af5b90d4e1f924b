// SPDX-License-Identifier: MIT
// The writer between what makes the terminal's bytes and the terminal.
// During a burst of output it holds what comes, for HOLD_MS at the most,
// and hands the terminal only the tail that its scrollback will keep: a
// table of 1000 slots filled with a pasted list writes some 40000 rows,
// and every row the terminal draws costs it a scroll, a new buffer line
// and a turn of its screen-reader manager.  The screen and the scrollback
// come out as if every row had been written, because a line is dropped
// only when the rows after it surely fill the buffer and a screen more.
//
// Takes a terminal with xterm.js's write(data, callback), cols, rows and
// options.scrollback, and from page.js a way to turn off the scrollbar's
// reveal on each row that scrolls (revealOnScroll), which the feed does
// while the terminal draws more rows than a screen handed at once.  Gives
// page.js the Feed.
"use strict";

// The screen moves at least this often during a burst.
const HOLD_MS = 250;

const ESC = 0x1b;
const NEWLINE = 0x0a;
const TAB = 0x09;

// Where the bytes are, across writes: inside an escape sequence (esc: 1
// after ESC, 2 in a CSI's parameters, reset telling whether they are those
// of a full reset so far), how many bytes of a UTF-8 letter are still to
// come, and whether the byte before was C2 (which makes 80 to 9F a C1 code).
const freshScan = () => ({ esc: 0, reset: true, utf8: 0, afterC2: false });

// A line as the writer measured it: its bytes, the printable ASCII bytes
// it shows (each takes exactly one cell of its own, so a line takes at
// least that many cells), whether it sets attributes with SGR (sgr) and
// leaves them set so far (attributes), and whether it is safe to drop and
// to count: nothing in it moves the cursor, changes a mode, leaves
// attributes set at its end or is a code the writer cannot follow.
const freshLine = () => ({ bytes: 0, ascii: 0, sgr: false, attributes: false, safe: true });

// The rows a whole line takes at the least, at a width of columns.
const leastRows = (line, columns) => Math.max(1, Math.ceil(line.ascii / columns));

class Feed {
  constructor(term, { highWater, lowWater, drawn = () => {}, revealOnScroll = () => {}, timers = globalThis,
    holdMs = HOLD_MS }) {
    this.term = term;
    this.highWater = highWater;
    this.lowWater = lowWater;
    this.drawn = drawn;
    this.revealOnScroll = revealOnScroll;
    this.longHands = 0; // handed, more than a screen each, and not yet drawn
    this.timers = timers;
    this.holdMs = holdMs;
    this.dropping = true; // the tests compare the screen without it
    this.unshown = 0;
    this.catchingUp = [];
    this.timer = null;
    // What the timer hands over at a time: small enough that the one who
    // writes need not wait for the terminal to draw it.
    this.part = (highWater - lowWater) / 2;
    this.modesKnown = true;
    this.clear();
    this.scan = freshScan();
  }

  // Nothing held: the pieces of bytes, the first from head, and the lines
  // they make (first from firstLine), the last one still open.
  clear() {
    this.pieces = [];
    this.head = 0;
    this.held = 0;
    this.lines = [];
    this.firstLine = 0;
    this.open = freshLine();
    // Lines from here on have nothing unsafe before them among those held.
    this.safeFrom = 0;
    this.dropped = false;
    this.droppedSgr = false;
  }

  // Bytes that are the writer's own from now on; true when the one who
  // writes should wait for the terminal.
  write(bytes) {
    if (bytes.length === 0) return this.behind();
    this.pieces.push(bytes);
    this.held += bytes.length;
    this.measure(bytes);
    if (this.dropping) this.trim(false);
    // Rows that count as one each (a line of letters the writer cannot
    // measure) could make the tail large in bytes: past four bytes a cell
    // of what the terminal keeps, it goes to the terminal now.
    if (this.held > 4 * this.term.cols * this.keptRows()) this.flush();
    else this.startTimer();
    return this.behind();
  }

  startTimer() {
    if (this.timer === null) this.timer = this.timers.setTimeout(() => this.tick(), this.holdMs);
  }

  // The timer ran out while the burst goes on: the screen is to move.  The
  // oldest lines of what the terminal will keep go first, a screen of them
  // each time: that is all anyone sees of it, the program goes on writing
  // while the terminal draws them, and what it writes meanwhile may still
  // drop what is held.  Every row drawn that would scroll out later is time
  // the terminal took from the program: in a long burst nearly all of what
  // a tick hands over does, and handing 96 KiB a tick instead of a screen
  // made a pasted list into a table of 1000 slots take a sixth longer.
  // When the terminal is still drawing, it has moved.
  tick() {
    this.timer = null;
    if (this.unshown <= this.lowWater) this.handPart();
    if (this.held > 0) this.startTimer();
  }

  // The whole lines that come first, as many as the screen has rows and
  // up to a part's bytes (one line at least); everything, when that is all
  // there is.
  handPart() {
    if (this.dropping) this.trim(true);
    const lines = this.lines;
    let count = 0;
    let size = 0;
    while (this.firstLine + count < lines.length) {
      const bytes = lines[this.firstLine + count].bytes;
      if (count > 0 && (size + bytes > this.part || count >= this.term.rows)) break;
      size += bytes;
      count++;
    }
    if (count === 0 || size === this.held) {
      this.flush();
      return;
    }
    const long = this.longerThanScreen(count);
    if (long) this.beginLong();
    this.handDropped();
    this.advance(count);
    this.handPieces(this.take(size), long);
  }

  // Hands the terminal everything held, less what it would not keep.
  flush() {
    if (this.timer !== null) {
      this.timers.clearTimeout(this.timer);
      this.timer = null;
    }
    if (this.dropping) this.trim(true);
    const long = this.longerThanScreen(this.lines.length - this.firstLine, true);
    if (long) this.beginLong();
    this.handDropped();
    const pieces = this.pieces;
    if (pieces.length > 0) pieces[0] = pieces[0].subarray(this.head);
    // The open line goes on in the next bytes: counted, it is their first
    // line, which starts in the middle of a row; cut inside a sequence, it
    // is not safe to drop.
    const open = this.open;
    const cut = this.scan.esc !== 0 || this.scan.utf8 !== 0;
    this.clear();
    this.open.safe = open.safe && !cut;
    this.open.sgr = open.sgr;
    this.open.attributes = open.attributes;
    this.handPieces(pieces, long);
  }

  // Whether the first count lines held, and the open line with them when
  // withOpen, take more rows than the screen has, at the least: a hand that
  // long is drawn without the scrollbar revealed for each row it scrolls.
  longerThanScreen(count, withOpen = false) {
    const columns = this.term.cols;
    const screen = this.term.rows;
    let rows = withOpen && this.open.bytes > 0 ? Math.ceil(this.open.ascii / columns) : 0;
    const end = this.firstLine + count;
    for (let index = this.firstLine; index < end && rows <= screen; index++)
      rows += leastRows(this.lines[index], columns);
    return rows > screen;
  }

  // The scrollbar is not revealed on scroll from the first long hand until
  // the terminal has drawn the last one, however they overlap.
  beginLong() {
    if (this.longHands++ === 0) this.revealOnScroll(false);
  }

  endLong() {
    if (--this.longHands === 0) this.revealOnScroll(true);
  }

  // Hands the pieces in order; a long hand ends once the last is drawn.
  handPieces(pieces, long) {
    const last = pieces.length - 1;
    pieces.forEach((piece, index) => this.hand(piece, long && index === last ? () => this.endLong() : undefined));
    if (long && pieces.length === 0) this.hand("", () => this.endLong());
  }

  // The cursor goes to a fresh row's start, as after the lines dropped,
  // with the attributes they left, which end reset when they set any.
  handDropped() {
    if (!this.dropped) return;
    this.hand(this.droppedSgr ? "\x1b[0m\n" : "\n");
    this.dropped = false;
    this.droppedSgr = false;
  }

  // Text of the page's own (an echo, an erasure): after everything held,
  // and measured by the callback once drawn.
  own(text, done) {
    this.flush();
    this.hand(text, done);
  }

  // Hands data straight to the terminal, counted until it is drawn; true
  // when the one who writes should wait.
  hand(data, done) {
    if (data.length === 0) {
      this.term.write(data, done);
      return this.behind();
    }
    const size = data.length;
    this.unshown += size;
    this.term.write(data, () => {
      this.unshown -= size;
      this.drawn();
      if (done) done();
      if (this.unshown <= this.lowWater) {
        const waiting = this.catchingUp;
        this.catchingUp = [];
        waiting.forEach((resume) => resume());
      }
    });
    return this.behind();
  }

  // True when the terminal is far behind; extra bytes are about to come.
  behind(extra = 0) {
    return this.unshown + extra > this.highWater;
  }

  // Settles once the terminal has no more than lowWater left to draw.
  // What is held stays held: it is bounded, and the timer hands it over.
  caughtUp() {
    return this.unshown <= this.lowWater ? Promise.resolve() : new Promise((resume) => this.catchingUp.push(resume));
  }

  // Settles once everything, held or handed, is on screen.
  shown() {
    this.flush();
    return new Promise((done) => this.term.write("", done));
  }

  // The terminal was reset: its cursor is at the start of an empty screen.
  reset() {
    this.flush();
    this.open = freshLine();
    this.scan = freshScan();
    this.modesKnown = true;
  }

  // The rows that the terminal's buffer keeps, and a screen more: above the
  // rows of the tail, the lines dropped would have left the cursor wherever
  // they ended, and a screen of the tail's rows can land on rows already there.
  keptRows() {
    return this.term.options.scrollback + 2 * this.term.rows;
  }

  // Follows the bytes line by line.  Escape sequences are followed as
  // far as SGR (ESC [ digits and semicolons m); anything else (a C0 code
  // but Tab and newline, DEL, a C1 code, another sequence) makes its line
  // unsafe.
  measure(bytes) {
    const scan = this.scan;
    let line = this.open;
    const length = bytes.length;
    for (let i = 0; i < length; i++) {
      // Nearly every byte is printable ASCII outside a sequence: a run of
      // them is counted at once.
      if (scan.esc === 0) {
        let end = i;
        while (end < length && bytes[end] >= 0x20 && bytes[end] < 0x7f) end++;
        if (end > i) {
          line.bytes += end - i;
          line.ascii += end - i;
          scan.afterC2 = false;
          if (scan.utf8 !== 0) {
            scan.utf8 = 0;
            line.safe = false;
          }
          i = end;
          if (i === length) break;
        }
      }
      const byte = bytes[i];
      line.bytes++;
      if (byte === NEWLINE) {
        if (scan.esc !== 0 || scan.utf8 !== 0 || line.attributes) line.safe = false;
        scan.esc = 0;
        scan.utf8 = 0;
        scan.afterC2 = false;
        this.lineEnded(line);
        line = this.open;
        continue;
      }
      if (scan.esc === 1) {
        scan.esc = byte === 0x5b ? 2 : 0;
        scan.reset = true;
        if (scan.esc === 0) this.unfollowed(line);
      } else if (scan.esc === 2) {
        if (byte === 0x6d) {
          scan.esc = 0;
          line.sgr = true;
          line.attributes = !scan.reset;
        } else if (byte >= 0x30 && byte <= 0x39 || byte === 0x3b) {
          if (byte !== 0x30) scan.reset = false;
        } else {
          scan.esc = 0;
          this.unfollowed(line);
        }
      } else if (byte === ESC) {
        scan.esc = 1;
      } else if (byte >= 0x80) {
        if (byte < 0xc0) {
          if (scan.afterC2 && byte <= 0x9f) this.unfollowed(line); // a C1 code
          if (scan.utf8 > 0) scan.utf8--;
          else line.safe = false;
        } else {
          if (scan.utf8 !== 0) line.safe = false;
          scan.utf8 = byte < 0xe0 ? 1 : byte < 0xf0 ? 2 : 3;
        }
        scan.afterC2 = byte === 0xc2;
        continue;
      } else if (byte !== TAB) {
        line.safe = false;
      }
      scan.afterC2 = false;
    }
  }

  // A sequence the writer does not follow may have changed a mode or the
  // scrolling region, so until the terminal is reset nothing is dropped.
  unfollowed(line) {
    line.safe = false;
    this.modesKnown = false;
  }

  lineEnded(line) {
    this.lines.push(line);
    if (!line.safe) this.safeFrom = this.lines.length;
    this.open = freshLine();
  }

  // Drops the first lines held while the rows after them, from below,
  // surely fill what the terminal keeps.  Behind a line that is not safe
  // nothing is dropped: what it did to the terminal must come first.
  // Handed over at once (exact), a line takes at least one row, and as many
  // as its ASCII cells fill at the terminal's columns: wide letters, Tabs
  // and the last column a wide letter skips only add to that.  While the
  // bytes are still held, the terminal may be resized before they go, so
  // only what is surely out at any size goes: more than twice the rows
  // kept, a row a line.
  trim(exact) {
    const lines = this.lines;
    const first = this.firstLine;
    if (!this.modesKnown || !this.open.safe || this.safeFrom > first || first >= lines.length) return;
    const columns = this.term.cols;
    const rowsOf = exact ? (line) => leastRows(line, columns) : () => 1;
    const needed = exact ? this.keptRows() : 2 * this.keptRows();
    if (!exact && lines.length - first < needed) return;
    // From below: the open line, then complete lines up to the first one
    // whose rows after it already reach needed.
    let rows = rowsOf(this.open);
    let keepFrom = lines.length;
    while (keepFrom > first && rows < needed) rows += rowsOf(lines[--keepFrom]);
    if (rows < needed || keepFrom === first) return;
    // Every line before keepFrom has at least needed rows after it.
    let size = 0;
    for (let index = first; index < keepFrom; index++) {
      size += lines[index].bytes;
      if (lines[index].sgr) this.droppedSgr = true;
    }
    this.dropped = true;
    this.advance(keepFrom - first);
    this.take(size);
  }

  // The first count lines held are gone.
  advance(count) {
    this.firstLine += count;
    if (this.firstLine > 1024 && this.firstLine * 2 > this.lines.length) {
      this.lines = this.lines.slice(this.firstLine);
      this.safeFrom = Math.max(0, this.safeFrom - this.firstLine);
      this.firstLine = 0;
    }
  }

  // Takes the first size bytes held, as views of the pieces that hold them.
  take(size) {
    const taken = [];
    this.held -= size;
    while (size > 0) {
      const piece = this.pieces[0];
      const left = piece.length - this.head;
      if (left > size) {
        taken.push(piece.subarray(this.head, this.head + size));
        this.head += size;
        break;
      }
      taken.push(piece.subarray(this.head));
      size -= left;
      this.pieces.shift();
      this.head = 0;
    }
    return taken;
  }
}

module.exports = { Feed, HOLD_MS };
