// SPDX-License-Identifier: MIT
// The page around linprobe: a terminal in line mode in front of the program
// compiled to WebAssembly, a fresh run whenever one has ended, and the
// transcript of each run, kept as the input that made it so that memory
// stays small whatever the table's size.
//
// Takes from transcript.js TranscriptReader, latin1, LEFT_OUT and
// moduleHash; from view.js the table's view, which it hands the live run's
// reader (fed here), the program's output and hash, and which tells it how
// many stores Predict lets the screen show; from feed.js the writer that
// stands before the terminal; and from the page's other scripts Terminal,
// FitAddon (xterm.js) and createLinprobe (the program).
// Gives the others nothing: it is the script the page runs;
// at its end it hands the tests and the benchmark, when they gave it
// window.linprobeTesting, what they read and set.
"use strict";
(function () {
  // Bytes handed to the terminal and not yet shown: above HIGH_WATER the
  // program waits until no more than LOW_WATER are left.
  const HIGH_WATER = 1 << 18;
  const LOW_WATER = 1 << 16;
  const INTERRUPTED = 130; // what a shell reports for a run ended by Ctrl-C
  // A line longer than LONGEST_WHOLE is folded on screen: its first
  // FOLDED_START bytes, then a marker.  The longest line of the test
  // table's cases (a table of 20000 slots) is 40001 bytes and shows whole.
  // A folded line's start is about a screenful, so the store's narration
  // stays in sight just above it, and it keeps a huge listing quick: each
  // kilobyte shown costs the terminal about a quarter of a millisecond.
  const LONGEST_WHOLE = 40 * 1024;
  const FOLDED_START = 4096;
  const SCROLLBACK = 20000;
  // A terminal breaks a line wherever its row ends, in the middle of a
  // word: on a narrow screen the font shrinks, down to SMALLEST_FONT, until
  // the size prompt with a size of two digits fits in a row, and with it
  // the narration of a store of a short word.
  const FONT_SIZE = 15;
  const SMALLEST_FONT = 10;
  const FONT_STEP = 0.25;
  // Chromium cancels the download of a Blob of about 500 MB, one made with
  // no page code at all too: its store of Blobs is sized by the machine's
  // memory and disk.  Where the browser offers no save picker to stream
  // into, a save stops at half that, and its last line says what it left
  // out.
  let downloadedMost = 2 ** 28;
  const SAVE_PART = 1 << 20;
  const encoder = new TextEncoder();
  const { TranscriptReader, latin1, LEFT_OUT, moduleHash, TEXTS } = require("./transcript.js");
  const { NarrationHold } = require("./hold.js");
  const { Feed } = require("./feed.js");
  let view = require("./view.js"); // the tests may watch it or take it away
  // What watches the page for the tests: nothing, unless they gave one.
  let watch = { made() {}, grew() {}, reading() {} };

  const screen = document.getElementById("terminal");
  const newRunButton = document.getElementById("new-run");
  const saveButton = document.getElementById("save");
  const statusText = document.getElementById("status");

  const term = new Terminal({
    convertEol: true,
    screenReaderMode: true,
    scrollback: SCROLLBACK,
    fontSize: FONT_SIZE,
    cursorBlink: true,
    // The page, not the program's output, decides how a paste arrives,
    // and a link in the output goes nowhere.
    ignoreBracketedPasteMode: true,
    linkHandler: { activate: () => {}, allowNonHttpProtocols: false },
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(screen);
  fitTerminal();
  new ResizeObserver(fitTerminal).observe(screen);

  // The largest font, in steps of FONT_STEP, at which a row holds
  // wholeColumns, then the terminal's rows and columns for it.
  function fitTerminal() {
    const now = fit.proposeDimensions();
    if (!(now && now.cols > 0)) return; // out of sight: nothing to measure
    const wholeColumns = TEXTS.SIZE_PROMPT.length + 2;
    const columnsAt = (size) => {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      const proposed = fit.proposeDimensions();
      return proposed && proposed.cols > 0 ? proposed.cols : Infinity;
    };
    let size = FONT_SIZE;
    const columns = columnsAt(size);
    if (columns < wholeColumns) {
      // Columns go nearly as the inverse of the font's size: a first guess, then steps down.
      size = Math.max(SMALLEST_FONT, Math.floor((size * columns) / wholeColumns / FONT_STEP) * FONT_STEP);
      while (columnsAt(size) < wholeColumns && size > SMALLEST_FONT) size -= FONT_STEP;
    }
    fit.fit();
  }

  // xterm.js's screen-reader mode keeps announcing a line until it ends,
  // and a listing can be a long line: past what anyone would have read
  // out, its live region is emptied, or it slows the page down.
  const liveRegion = screen.querySelector(".live-region");
  const MOST_ANNOUNCED = 4096;

  // Everything the terminal shows goes through the feed, which counts what
  // the terminal has yet to draw and, in a burst, holds the output for a
  // moment and hands over only what the scrollback keeps.
  const feed = new Feed(term, {
    highWater: HIGH_WATER,
    lowWater: LOW_WATER,
    drawn: () => {
      if (liveRegion && liveRegion.textContent.length > MOST_ANNOUNCED) liveRegion.textContent = "";
    },
  });

  let run = null;
  let previous = null; // the transcript of the run before, until the next one gets input

  // Each wait gets a promise of its own that never settles: a stopped run
  // waiting on it is garbage, memory and all, once nothing else holds it.
  const forever = () => new Promise(() => {});

  // A folded listing of gigabytes goes out without the terminal ever falling
  // behind, so the program would never wait, and the page would freeze until
  // the last of a pasted list's stores.  After BUSY_MS of writing, the
  // program waits for one turn of the event loop, in which keys (Ctrl-C
  // among them), the view and the screen are served.
  const BUSY_MS = 50;
  const turns = new MessageChannel();
  const nextTurns = [];
  turns.port1.onmessage = () => nextTurns.shift()();
  function nextTurn() {
    return new Promise((resume) => {
      nextTurns.push(resume);
      turns.port2.postMessage(null);
    });
  }

  // A fresh instance of the program with the page on the other side of its
  // streams: exited(status) when it ends, failed() when it stops otherwise.
  function startProgram(streams, exited, failed) {
    createLinprobe({
      noInitialRun: true,
      print: () => {},
      ...streams,
      quit: (status, toThrow) => {
        exited(status);
        throw toThrow;
      },
    }).then((program) => {
      watch.made(program);
      program.ccall("main", "number", [], [], { async: true }).then(exited, failed);
    }, failed);
  }

  // ---- The transcript ----------------------------------------------------
  //
  // A run's transcript is the program's output with the page's own bytes
  // (the echo, ^C, the status line) at the output offsets where they came.
  // Only the input and those bytes are kept; the output is made again by a
  // fresh instance of the program, which is deterministic, when the
  // transcript is wanted.

  function newTranscript() {
    return { sent: [], marks: [], written: 0, lastByte: 10 };
  }

  function grew(t, bytes) {
    t.lastByte = bytes[bytes.length - 1];
    watch.grew(t, bytes);
  }

  function outputWritten(t, bytes) {
    t.written += bytes.length;
    grew(t, bytes);
  }

  function mark(t, bytes) {
    if (typeof bytes === "string") bytes = encoder.encode(bytes);
    if (bytes.length === 0) return;
    t.marks.push({ at: t.written, bytes });
    grew(t, bytes);
  }

  // What the transcript is at this moment; later output does not change it.
  function snapshot(t) {
    return { sent: t.sent.slice(), marks: t.marks.slice(), written: t.written };
  }

  // A queue of input as the program reads it: at most size bytes at a time
  // from the first line, and null for the end of input.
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

  // The transcript's length in bytes.
  function lengthOf(s) {
    return s.marks.reduce((total, m) => total + m.bytes.length, s.written);
  }

  // Makes the transcript again, handing its first most bytes in order to
  // sink: a fresh instance is given the same input, and its output is cut
  // where the run's was (a run stopped by Ctrl-C, or a run still going on).
  // While sink gives true, the fresh instance waits for drained().  Gives
  // the number of output bytes the fresh instance fell short by, 0 when it
  // made them all.
  async function replay(s, sink, { drained = () => Promise.resolve(), most = Infinity } = {}) {
    let next = 0;
    let written = 0;
    let handed = 0;
    let wait = false;
    const give = (bytes) => {
      if (handed + bytes.length > most) bytes = bytes.subarray(0, most - handed);
      handed += bytes.length;
      if (bytes.length > 0 && sink(bytes)) wait = true;
    };
    const marksUpTo = (offset) => {
      while (next < s.marks.length && s.marks[next].at <= offset) give(s.marks[next++].bytes);
    };
    const finished = () => written >= s.written || handed >= most;
    marksUpTo(0);
    if (s.written > 0 && !finished()) {
      await new Promise((done) => {
        const queue = s.sent.slice();
        startProgram({
          readInput: (size) => {
            if (finished() || queue.length === 0) {
              done();
              return forever();
            }
            return Promise.resolve(takeInput(queue, size));
          },
          writeOutput: (bytes) => {
            let from = 0;
            while (from < bytes.length && !finished()) {
              const until = next < s.marks.length ? s.marks[next].at : s.written;
              const end = Math.min(bytes.length, from + Math.min(until, s.written) - written);
              give(bytes.slice(from, end)); // a copy: the program's bytes are its own
              written += end - from;
              from = end;
              if (written < s.written) marksUpTo(written);
            }
            if (finished()) done();
            const waitNow = wait || finished();
            wait = false;
            return waitNow ? 1 : 0;
          },
          catchUp: () => (finished() ? forever() : drained()),
          printErr: () => {},
        }, done, done);
      });
    }
    if (handed < most) marksUpTo(Infinity);
    await drained();
    return handed >= most ? 0 : s.written - written;
  }

  // The bytes of a save, gathered into parts of SAVE_PART bytes, each handed
  // to write (which may give a promise: the replay waits while a part is on
  // its way).  A failed write stops the parts; finish() throws its error.
  function partWriter(write, progress) {
    let part = [];
    let partSize = 0;
    let total = 0;
    let busy = false;
    let failure = null;
    let writing = Promise.resolve();
    const sendPart = () => {
      if (partSize === 0 || failure) return;
      const blob = new Blob(part);
      part = [];
      partSize = 0;
      busy = true;
      writing = writing.then(() => write(blob)).then(() => {
        busy = false;
        progress(total);
      }, (error) => {
        failure = failure || error;
        busy = false;
      });
    };
    return {
      sink(bytes) {
        if (failure) return false;
        part.push(bytes);
        partSize += bytes.length;
        total += bytes.length;
        if (partSize >= SAVE_PART) sendPart();
        return busy;
      },
      drained: () => writing,
      async finish(text) {
        if (text) part.push(text);
        partSize += text.length;
        sendPart();
        await writing;
        if (failure) throw failure;
        return total;
      },
    };
  }

  // The transcript made again into write, whole, or its first most bytes;
  // what it leaves out it says in its last line, and gives.
  async function saveInto(s, write, most, progress) {
    const parts = partWriter(write, progress);
    const missing = await replay(s, parts.sink, { drained: parts.drained, most });
    const leftOut = Math.max(0, lengthOf(s) - most);
    let note = "";
    if (missing > 0)
      note = `\n${LEFT_OUT}the last ${missing} bytes of this run's output, which it could not make again.]\n`;
    if (leftOut > 0)
      note = `\n${LEFT_OUT}the last ${leftOut} bytes of this run, past the ${most} bytes that it saves ` +
        `by download.]\n`;
    const total = await parts.finish(note);
    return { total, missing, leftOut };
  }

  // ---- The terminal ------------------------------------------------------

  // Hands text to the terminal at once, after what the feed holds; true
  // when the writer should wait.
  function toTerminal(text) {
    feed.flush();
    return feed.hand(text);
  }

  // Everything gathered goes to the feed first, in both.  Waiting for the
  // terminal to catch up leaves what the feed holds where it is: its timer
  // hands it over, and handing it now would give the terminal every row.
  function caughtUp() {
    handOver();
    return feed.caughtUp();
  }

  function allShown() {
    handOver();
    return feed.shown();
  }

  // A control code in the output is shown, not obeyed: the program's bytes
  // (which are the learner's words) cannot hide text, clear the scrollback
  // or change how the terminal takes a paste.  C0 codes and DEL appear as
  // ^X, C1 codes (U+0080 to U+009F, C2 80 to C2 9F in UTF-8) as <U+00XX>.
  function isPlain(byte) {
    return (byte >= 0x20 && byte !== 0x7f && byte !== 0xc2) || byte === 9;
  }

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

  function joinBytes(parts) {
    const all = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }

  // The screen's side of the output.  A line's first FOLDED_START bytes
  // are shown as they come; the rest waits until the line ends, to be shown
  // whole, or as soon as the line grows past LONGEST_WHOLE is counted for
  // the marker instead.  Lines are cut at a character's start.
  const freshLine = () => ({ shown: 0, waiting: [], waitingBytes: 0, hidden: 0, held: null });
  let line = freshLine();

  // What the program's writes bring to the screen, gathered and handed to
  // the terminal in one write when the program waits (for input, or for the
  // terminal), when the page writes text of its own, or when GATHERED_MOST
  // bytes are in.  A small table's listing is a write a line, and every
  // write the terminal takes costs it more than its bytes.  The program's
  // bytes are its own memory, valid only while it writes: what is shown is
  // copied here.
  const GATHERED_MOST = 1 << 15;
  const gathered = new Uint8Array(GATHERED_MOST);
  let gatheredLength = 0;

  function queueShown(bytes) {
    if (gatheredLength + bytes.length > GATHERED_MOST) handOver();
    if (bytes.length > GATHERED_MOST) {
      feed.write(bytes.slice());
      return;
    }
    gathered.set(bytes, gatheredLength);
    gatheredLength += bytes.length;
  }

  // Hands what was gathered to the feed, which gives the terminal what it
  // keeps.
  function handOver() {
    if (gatheredLength === 0) return;
    const bytes = gathered.slice(0, gatheredLength);
    gatheredLength = 0;
    feed.write(bytes);
  }

  // True when the program should wait for the terminal.
  const behind = () => feed.behind(gatheredLength);

  function showPiece(bytes) {
    const seen = visible(bytes, line.held);
    line.held = seen.held;
    queueShown(seen.text);
  }

  function foldMarker(hidden) {
    return `\x1b[7m … ${hidden} more bytes of this line: Save transcript keeps them all, ` +
      `and the table view shows the table \x1b[0m`;
  }

  const isContinuation = (byte) => byte >= 0x80 && byte < 0xc0;

  // A piece of the current line, without its newline.
  function lineGoesOn(piece) {
    if (line.hidden > 0) {
      line.hidden += piece.length;
      return;
    }
    if (line.waitingBytes === 0 && line.shown < FOLDED_START) {
      let cut = Math.min(piece.length, FOLDED_START - line.shown);
      if (cut < piece.length) while (cut > 0 && isContinuation(piece[cut])) cut--;
      showPiece(piece.subarray(0, cut));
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

  function showWaiting() {
    for (const piece of line.waiting) showPiece(piece);
    line.waiting = [];
    line.waitingBytes = 0;
  }

  // The end of the current line: newline is its newline byte.
  function lineEnds(newline) {
    showWaiting();
    if (line.held !== null) queueShown(Uint8Array.of(line.held));
    if (line.hidden > 0) queueShown(encoder.encode(foldMarker(line.hidden)));
    queueShown(newline);
    line = freshLine();
  }

  // Shows one write of the program; true when it should wait.
  function showOutput(bytes) {
    let from = 0;
    while (from < bytes.length) {
      const newline = bytes.indexOf(10, from);
      const end = newline < 0 ? bytes.length : newline;
      if (end > from) lineGoesOn(bytes.subarray(from, end));
      if (newline < 0) break;
      lineEnds(bytes.subarray(newline, newline + 1));
      from = newline + 1;
    }
    return behind();
  }

  // The page's own text, which is the transcript's too.
  function say(t, text) {
    mark(t, text);
    showWaiting();
    queueShown(encoder.encode(text));
    handOver();
    feed.flush();
    line = freshLine();
  }

  // ---- Runs --------------------------------------------------------------

  function readInput(r, size) {
    if (r.ended) return forever();
    if (r.input.length > 0) return Promise.resolve(takeInput(r.input, size));
    feed.flush(); // the program waits: what it wrote is all there is to see
    return new Promise((resume) => {
      r.waiting = () => resume(takeInput(r.input, size));
    });
  }

  function send(r, bytes) {
    r.input.push(bytes);
    r.transcript.sent.push(bytes);
    if (r.waiting) {
      const resume = r.waiting;
      r.waiting = null;
      resume();
    }
  }

  function endRun(r, status) {
    if (r.ended) return;
    showHeld(r, true);
    r.ended = true;
    allShown().then(() => {
      if (run !== r) return;
      const t = r.transcript;
      if (t.lastByte !== 10) say(t, "\n");
      say(t, `[exit status ${status}]\n`);
      r.status = status;
      t.status = status;
      if (view) view.runEnded(status);
      newRunButton.disabled = false;
      statusText.textContent = `The run ended with status ${status}. Press Enter, or New run, for a fresh table.`;
    });
  }

  // The program's refusal of a table too large for its memory, a line of
  // its own, and so the start of a write.
  const NO_MEMORY = encoder.encode(TEXTS.NO_MEMORY);
  const startsWith = (bytes, start) => bytes.length >= start.length && start.every((byte, i) => bytes[i] === byte);

  function programWrote(r, bytes) {
    outputWritten(r.transcript, bytes);
    r.reader.feed(bytes);
    if (view) view.programOutput(bytes);
    if (startsWith(bytes, NO_MEMORY))
      statusText.textContent = "That limit is this page's own: a browser tab gives the program far less " +
        "memory than a computer has, and linprobe built for your computer takes much larger tables.";
    return showOrHold(r, bytes);
  }

  // ---- Predict: the narration held back ----------------------------------
  //
  // With Predict on, the view asks where each word will land before the
  // screen shows the program's narration of its store.  It tells the page
  // one thing, through letShow: how many stores of the live run may be on
  // screen now (Infinity: all).  From that and the live run's reader the
  // page works out the rest: the narration of the first store not allowed
  // starts just after its word prompt, and from that byte the page keeps
  // what the program writes (a copy: the program's bytes are its own).  The
  // program goes on until that store is narrated, and then waits: what is
  // held is a store's narration and a write at the most.  The transcript is
  // the same either way; only the screen waits.
  //
  // NarrationHold (hold.js) takes only the reader, the number of stores
  // allowed and each write, and gives back what to show.

  const ANSWER_FIRST = "Predict: answer where the word goes in the table first, or turn Predict off.";
  // What the view last let show: a new run's hold starts from it, since
  // the view speaks only when the number changes.
  let storesAllowed = Infinity;

  function showOrHold(r, bytes) {
    const held = r.hold.holding;
    const shown = r.hold.write(bytes);
    for (const part of shown) showOutput(part);
    if (held) afterShowing(r);
    return behind() || waits(r);
  }

  const waits = (r) => !r.ended && r.hold.waits;

  // Shows what is held up to where the hold now starts (everything, with
  // all), and lets a waiting program go on.
  function showHeld(r, all = false) {
    for (const part of r.hold.release(all ? Infinity : undefined)) showOutput(part);
    afterShowing(r);
  }

  function afterShowing(r) {
    if (!r.hold.holding && statusText.textContent === ANSWER_FIRST) statusText.textContent = "";
    handOver();
    feed.flush(); // released by an answer, the narration shows at once
    if (r.released && !waits(r)) {
      const resume = r.released;
      r.released = null;
      resume();
    }
  }

  function whenReleased(r) {
    return waits(r) ? new Promise((resume) => (r.released = resume)) : Promise.resolve();
  }

  // The view's one word on the hold: the live run's stores that may be on
  // screen now.
  function letShow(stores) {
    storesAllowed = stores;
    if (!run) return;
    for (const part of run.hold.allow(stores)) showOutput(part);
    afterShowing(run);
  }
  if (view && view.letShowBy) view.letShowBy(letShow);

  // Said of a fresh run while Save transcript saves the run before it.
  const SAVES_PREVIOUS = "A fresh run. Until you send its size, Save transcript saves the run before.";

  // The run has had input: Save transcript saves it from now on, and the
  // status line stops saying otherwise.
  function inputCame() {
    if (previous === null) return;
    previous = null;
    if (statusText.textContent === SAVES_PREVIOUS) statusText.textContent = "";
  }

  function startRun() {
    if (run && !run.ended) endRun(run, INTERRUPTED);
    if (run && run.transcript.status !== undefined) previous = run.transcript;
    feed.reset();
    term.reset();
    line = freshLine();
    // The live run's reader: the program's own output, so its listings are
    // counted, not checked field by field (at a million slots they are
    // nearly all of its bytes); it folds the words with the program's hash
    // once that is made, for the arithmetic the view shows with each store.
    const reader = new TranscriptReader({ checkListings: false, hash: madeHash });
    const r = { input: [], waiting: null, line: "", cells: [], ended: false, status: null,
      transcript: newTranscript(), busySince: null, reader, hold: new NarrationHold(reader, storesAllowed),
      released: null, later: null };
    run = r;
    newRunButton.disabled = true;
    statusText.textContent = previous ? SAVES_PREVIOUS : "";
    if (view) view.runStarted(reader);
    term.focus();
    startProgram({
      readInput: (size) => {
        handOver(); // every prompt is in the feed before the program reads
        watch.reading();
        r.busySince = null;
        return readInput(r, size);
      },
      writeOutput: (bytes) => {
        if (r.ended) return 1;
        if (r.busySince === null) r.busySince = performance.now();
        return programWrote(r, bytes) || performance.now() - r.busySince > BUSY_MS ? 1 : 0;
      },
      catchUp: () => {
        if (r.ended) return forever();
        return caughtUp().then(nextTurn).then(() => whenReleased(r)).then(() => {
          r.busySince = performance.now();
        });
      },
      printErr: (text) => {
        if (!r.ended) say(r.transcript, text + "\n");
      },
    }, (status) => endRun(r, status), handOver);
  }

  // ---- Line mode ---------------------------------------------------------
  //
  // As a terminal's driver gives it: echo, Backspace, Enter sends the line
  // with its newline, Ctrl-D ends input on an empty line or sends the line
  // so far, Ctrl-C stops the run.

  // Where the terminal's cursor is, counted in cells from the buffer's start.
  function cursorCell() {
    const buffer = term.buffer.active;
    return (buffer.baseY + buffer.cursorY) * term.cols + buffer.cursorX;
  }

  // Printable ASCII takes one cell wherever it lands, the last column's
  // wrap included.
  const takesOneCell = (ch) => ch >= " " && ch <= "~";

  // Echoes typed text, and keeps the cells its characters took on screen
  // in spans (r.cells): count characters of width cells each, the first
  // from the cell from.  A run of characters that take one cell each (a
  // pasted line of words) is one write, whose start is measured once the
  // terminal has drawn up to it; any other character is a span of its own,
  // measured from its start to its end: two cells for a double-width
  // letter, up to eight for a Tab, none for a combining accent.
  function echo(r, text, oneCell) {
    const span = { from: null, width: 1, count: oneCell ? text.length : 1, measured: false };
    r.cells.push(span);
    feed.own("", () => {
      span.from = cursorCell();
      span.measured = oneCell;
    });
    feed.own(text, oneCell ? undefined : () => {
      span.width = cursorCell() - span.from;
      span.measured = true;
    });
  }

  // A Backspace that comes before the terminal has drawn the character it
  // erases (a paste, then keys at once, on a busy machine) waits, with
  // whatever is typed after it, until the terminal has caught up, so that
  // it erases the character's whole width.
  function mustWait(r) {
    const span = r.cells[r.cells.length - 1];
    return span !== undefined && !span.measured;
  }

  function typeLater(r, data) {
    if (r.later !== null) {
      r.later.push(data);
      return;
    }
    r.later = [data];
    feed.own("", () => {
      const waited = r.later.join("");
      r.later = null;
      if (run === r) typed(waited);
    });
  }

  function erase(r) {
    const chars = Array.from(r.line);
    chars.pop();
    r.line = chars.join("");
    const span = r.cells[r.cells.length - 1];
    let from = null;
    let width = 1;
    if (span !== undefined) {
      if (--span.count === 0) r.cells.pop();
      if (span.from !== null) {
        from = span.from + span.count * span.width;
        width = span.width;
      }
    }
    if (width <= 0) return;
    if (from === null) {
      feed.own("\b \b");
      return;
    }
    const rowsUp = Math.floor((from + width) / term.cols) - Math.floor(from / term.cols);
    feed.own((rowsUp > 0 ? `\x1b[${rowsUp}A` : "") + `\x1b[${(from % term.cols) + 1}G\x1b[J`);
  }

  function sendLine(r, text) {
    const line = encoder.encode(text);
    mark(r.transcript, line);
    send(r, line);
    r.line = "";
    r.cells = [];
  }

  // C0 and C1 control codes never reach the program; Tab does, since a
  // pasted Tab separates words.
  const isControl = (ch) => (ch < " " && ch !== "\t") || (ch >= "\x7f" && ch <= "\x9f");

  function typed(data) {
    const r = run;
    if (data.startsWith("\x1b")) return; // arrow and function keys
    if (r.later !== null) return typeLater(r, data);
    // While a store waits for its prediction, the terminal takes only
    // Ctrl-C: a line typed now would show before the store's narration.
    if (r.hold.holding && !r.ended && !data.includes("\x03")) {
      statusText.textContent = ANSWER_FIRST;
      return;
    }
    const chars = Array.from(data);
    let plain = ""; // echoed together when something else comes, or the data ends
    const echoPlain = () => {
      if (plain !== "") echo(r, plain, true);
      plain = "";
    };
    for (const [at, ch] of chars.entries()) {
      if (takesOneCell(ch) && !r.ended) {
        r.line += ch;
        plain += ch;
        continue;
      }
      echoPlain();
      if (r.ended) {
        if (ch === "\r" && r.status !== null) startRun();
        return;
      }
      if (ch === "\r" || ch === "\n") {
        inputCame();
        sendLine(r, r.line + "\n");
        feed.own("\n");
      } else if (ch === "\x7f" || ch === "\b") {
        if (r.line.length > 0 && mustWait(r)) return typeLater(r, chars.slice(at).join(""));
        if (r.line.length > 0) erase(r);
      } else if (ch === "\x04") {
        inputCame();
        if (r.line === "") send(r, null);
        else sendLine(r, r.line);
      } else if (ch === "\x03") {
        r.line = "";
        showHeld(r, true); // the narration held came before the ^C
        say(r.transcript, "^C\n");
        endRun(r, INTERRUPTED);
        return;
      } else if (!isControl(ch)) {
        r.line += ch;
        echo(r, ch, false);
      }
    }
    echoPlain();
  }
  term.onData(typed);
  // Tab and Shift-Tab move the focus on to the buttons and back, as
  // everywhere else on a page, so that the keyboard alone reaches them; a
  // space separates words just as well.
  term.attachCustomKeyEventHandler((event) => event.key !== "Tab");
  // In its screen-reader mode xterm.js leaves text that arrives without a
  // key press (an on-screen keyboard, dictation, a character picker) in
  // its text area; it is typed all the same.  Text that comes with a key
  // press xterm.js has taken already.  A key released after the focus has
  // left (Tab's own keyup lands on the button) is not held any more.
  const textArea = screen.querySelector(".xterm-helper-textarea");
  let keyHeld = false;
  textArea.addEventListener("keydown", () => (keyHeld = true), true);
  textArea.addEventListener("keyup", () => (keyHeld = false), true);
  textArea.addEventListener("blur", () => (keyHeld = false));
  textArea.addEventListener("focus", () => (keyHeld = false));
  textArea.addEventListener("input", (event) => {
    if (!keyHeld && event.inputType === "insertText" && event.data && !event.isComposing) {
      typed(event.data);
      textArea.value = "";
    }
  });

  // The run being typed into, or the one before while the new one has had
  // no input yet (an Enter pressed out of habit loses nothing).
  function savable() {
    return previous || run.transcript;
  }

  const SAVED_NAME = "linprobe-transcript.txt";

  // Streams the transcript into a file that the learner picked, at any size.
  async function saveIntoPicked(s, handle) {
    const file = await handle.createWritable();
    try {
      const saved = await saveInto(s, (blob) => file.write(blob), Infinity, (sofar) => {
        statusText.textContent = `Saving the transcript: ${Math.round(sofar / 1e6)} MB so far\u2026`;
      });
      await file.close();
      return saved;
    } catch (error) {
      await file.abort().catch(() => {});
      throw error;
    }
  }

  // A download of the transcript's first downloadedMost bytes, which the
  // browser holds whole before it writes the file.
  async function download(s) {
    const blobs = [];
    const saved = await saveInto(s, (blob) => blobs.push(blob), downloadedMost, () => {});
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(blobs, { type: "text/plain" }));
    link.download = SAVED_NAME;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    return saved;
  }

  // What the screen says of a save, when there is something to say.
  function savedSentence({ total, missing, leftOut }, into) {
    if (leftOut > 0)
      return `Saved the first ${total} bytes of this run: a browser cancels a larger download, so the last ` +
        `${leftOut} bytes, and any stores in them, are left out. A browser with a save picker ` +
        "(Chromium, Edge) saves a run of any size.";
    if (missing > 0)
      return `The page could not make this run again: the saved transcript leaves out the last ${missing} ` +
        "bytes of its output.";
    // Said after every whole save, so that no earlier save's sentence stays.
    return `Saved ${total} bytes ${into ? "into " + into : "as the download " + SAVED_NAME}.`;
  }

  // Where the browser offers a file to write into, the transcript streams
  // into it; elsewhere it is downloaded.  A cancelled picker saves nothing.
  async function save() {
    const s = snapshot(savable());
    saveButton.disabled = true;
    try {
      let handle = null;
      if (typeof window.showSaveFilePicker === "function") {
        try {
          handle = await window.showSaveFilePicker({ suggestedName: SAVED_NAME,
            types: [{ description: "Transcript", accept: { "text/plain": [".txt"] } }] });
        } catch (error) {
          if (error.name === "AbortError") return;
        }
      }
      const saved = handle ? await saveIntoPicked(s, handle) : await download(s);
      const sentence = savedSentence(saved, handle && handle.name);
      if (sentence) statusText.textContent = sentence;
    } catch (error) {
      statusText.textContent = `The transcript could not be saved: ${error.message}`;
    } finally {
      saveButton.disabled = false;
      term.focus();
    }
  }

  newRunButton.addEventListener("click", startRun);
  saveButton.addEventListener("click", save);

  // The program's own hash, for the table view's check of a transcript
  // opened from a file: from an instance of its own that never runs main,
  // so that no read of a run is ever suspended while it is called.
  // The live run's reader takes it too, once made.
  let hashing = null;
  let madeHash = null;
  function programHash() {
    if (hashing) return hashing;
    hashing = createLinprobe({ noInitialRun: true, print: () => {}, printErr: () => {} }).then(moduleHash);
    hashing.then((hash) => {
      madeHash = hash;
      if (run && !run.reader.hash) run.reader.hash = hash;
    }, () => {}); // the view says that it failed
    return hashing;
  }
  view.useHash(programHash);

  // ---- For the tests, the benchmark and the screenshots ------------------
  //
  // They drive this very page, and hand it, before it loads, a function
  // (tools/lib/page_hooks.cjs) that takes what they read and set here and
  // gives back the page's watcher, called at three points: watch.made,
  // watch.grew and watch.reading.  A learner's page has no such function,
  // and its watcher does nothing.
  if (typeof window.linprobeTesting === "function") {
    watch = window.linprobeTesting({
      run: () => run, term, feed, latin1, joinBytes, snapshot, replay, allShown, showOutput, caughtUp, toTerminal,
      limitDownload: (bytes) => (downloadedMost = bytes),
      view: () => view,
      setView: (replacement) => (view = replacement),
    });
  }

  startRun();
})();
