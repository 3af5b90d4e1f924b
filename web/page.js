// SPDX-License-Identifier: MIT
// The page around linprobe: a terminal in line mode in front of the program
// compiled to WebAssembly, a fresh run whenever one has ended, and the
// transcript of each run, kept as the input that made it so that memory
// stays small whatever the table's size.
//
// Takes from transcript.js ReaderMirror, latin1, LEFT_OUT and moduleHash;
// from lines.js joinBytes and takeInput; from feed.js the writer that
// stands before the terminal; from program.js the making of the program's
// instances from its one compiled WebAssembly module; from view.js the
// table's view, which it hands the live run's mirror of the Worker's
// reader (kept up to date here, the view told of each change) and the
// program's hash, and which tells it how many stores Predict lets the
// screen show; from the page's other scripts Terminal, FitAddon (xterm.js),
// createLinprobe (the program, for Save transcript and the hash) and
// linprobeStart (start.js: the first run's Worker, the compiled
// WebAssembly, later runs' Workers).  Gives the others
// nothing: it is the script the page runs;
// at its end it hands the tests and the benchmark, when they gave it
// window.linprobeTesting, what they read and set.
"use strict";
(function () {
  // Bytes handed to the terminal and not yet shown: above HIGH_WATER the
  // writer waits until no more than LOW_WATER are left (the run's Worker
  // counts its own, with the same figures).
  const HIGH_WATER = 1 << 18;
  const LOW_WATER = 1 << 16;
  const INTERRUPTED = 130; // what a shell reports for a run ended by Ctrl-C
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
  const { ReaderMirror, latin1, LEFT_OUT, moduleHash, TEXTS } = require("./transcript.js");
  const { joinBytes, takeInput } = require("./lines.js");
  const { Feed } = require("./feed.js");
  const { instantiate } = require("./program.js");
  let view = require("./view.js"); // the tests may watch it or take it away
  // What watches the page for the tests: nothing, unless they gave one.
  let watch = { made() {}, worker() {}, grew() {}, reading() {} };

  // The first run's Worker was started before anything else of the page
  // (start.js), and the program's WebAssembly compiled there once for the
  // page's own instances and later runs' Workers.
  const { compiled } = linprobeStart;
  let spare = linprobeStart.first;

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

  // xterm.js reveals its scrollbar again on every row that scrolls, a
  // timer cleared and set each time: a sixth of what it takes to draw the
  // 20000 rows of a burst's catch-up.  The feed turns that off while the
  // terminal draws more than a screen handed at once, and back on once it
  // is drawn; the scrollbar is then revealed once if the rows moved it, as
  // the last of them would have (a full scrollback's length and the rows
  // in view stay put, and nothing is revealed).  Both go through the
  // inside of the xterm.js that web/package.json pins (6.0.0: its
  // viewport's scrollable element); where another has no such path,
  // nothing is done and the page is only slower.  True when the path is
  // there.
  let revealedAt = null; // the buffer's length and the row in view when turned off
  function revealOnScroll(on) {
    const viewport = term._core && term._core._viewport;
    const scrollable = viewport && viewport._scrollableElement;
    if (!scrollable || typeof scrollable.setRevealOnScroll !== "function") return false;
    scrollable.setRevealOnScroll(on);
    const { length, viewportY } = term.buffer.active;
    if (!on) revealedAt = { length, viewportY };
    else if (revealedAt && (revealedAt.length !== length || revealedAt.viewportY !== viewportY) &&
      typeof scrollable._reveal === "function") scrollable._reveal();
    return true;
  }

  // Everything the terminal shows goes through the feed, which counts what
  // the terminal has yet to draw and, in a burst, holds the output for a
  // moment and hands over only what the scrollback keeps.
  const feed = new Feed(term, {
    highWater: HIGH_WATER,
    lowWater: LOW_WATER,
    drawn: () => {
      if (liveRegion && liveRegion.textContent.length > MOST_ANNOUNCED) liveRegion.textContent = "";
    },
    revealOnScroll,
  });

  let run = null;
  let previous = null; // the transcript of the run before, until the next one gets input

  // Each wait gets a promise of its own that never settles: a stopped run
  // waiting on it is garbage, memory and all, once nothing else holds it.
  const forever = () => new Promise(() => {});

  // A fresh instance of the program on the page's own thread, for Save
  // transcript, with the page on the other side of its streams:
  // exited(status) when it ends, failed() when it stops otherwise.
  function startProgram(streams, exited, failed) {
    pageProgram({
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

  // The transcript grew by length bytes, the last of them lastByte; copy
  // is the page's own bytes, or, for the tests alone, the output's last.
  function grew(t, length, lastByte, copy) {
    t.lastByte = lastByte;
    watch.grew(t, length, copy);
  }

  // The page has only the output's length and last byte from the run's
  // Worker: the output is made again when the transcript is wanted.
  function outputWritten(t, length, lastByte, tail) {
    t.written += length;
    grew(t, length, lastByte, tail);
  }

  function mark(t, bytes) {
    if (typeof bytes === "string") bytes = encoder.encode(bytes);
    if (bytes.length === 0) return;
    t.marks.push({ at: t.written, bytes });
    grew(t, bytes.length, bytes[bytes.length - 1], bytes);
  }

  // What the transcript is at this moment; later output does not change it.
  function snapshot(t) {
    return { sent: t.sent.slice(), marks: t.marks.slice(), written: t.written };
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

  // Waiting for the terminal to catch up leaves what the feed holds where
  // it is: its timer hands it over, and handing it now would give the
  // terminal every row.
  function caughtUp() {
    return feed.caughtUp();
  }

  function allShown() {
    return feed.shown();
  }

  // A run's Worker waits while more than HIGH_WATER of the bytes it posted
  // for the terminal are not counted back to it.  They are counted back once
  // the feed has them and the terminal is not far behind: what the feed
  // holds it bounds itself, and hands over on its timer.
  function takenIn(r, count) {
    r.uncounted += count;
    if (r.counting) return;
    r.counting = true;
    feed.caughtUp().then(() => {
      r.counting = false;
      if (r.worker && r.uncounted > 0) r.worker.postMessage({ kind: "drawn", count: r.uncounted });
      r.uncounted = 0;
    });
  }

  // The page's own text, which is the transcript's too.
  function say(t, text) {
    mark(t, text);
    feed.own(encoder.encode(text));
  }

  // ---- Runs --------------------------------------------------------------
  //
  // Each run has a Worker of its own (worker.js, with the program in it),
  // started from the script that the page carries as text; Ctrl-C ends the
  // run by ending its Worker, at once, however busy the program is.  The
  // next run's Worker is started while the learner types into this one, so
  // that a new run finds its program ready.

  function startWorker() {
    const worker = linprobeStart.startWorker();
    watch.worker(worker, true);
    return worker;
  }

  // An instance of the program on the page's own thread.
  const pageProgram = (options) => compiled.then((wasm) => instantiate(createLinprobe, wasm, options));

  // A row's width, for the fold of a long line.
  term.onResize(({ cols }) => {
    if (run && run.worker) run.worker.postMessage({ kind: "columns", columns: cols });
  });

  // What the Worker said before its run listened (that it failed) is said
  // again once the run's handlers are set, just after this.
  function takeWorker() {
    const worker = spare || startWorker();
    spare = null;
    const said = linprobeStart.heard(worker);
    if (said.length > 0) queueMicrotask(() => said.forEach((event) => worker.dispatchEvent(event)));
    return worker;
  }

  function stopWorker(r) {
    if (!r.worker) return;
    r.worker.terminate();
    watch.worker(r.worker, false);
    r.worker = null;
  }

  // The program refuses a table too large for its memory.
  const NO_MEMORY_SAID = "That limit is this page's own: a browser tab gives the program far less " +
    "memory than a computer has, and linprobe built for your computer takes much larger tables.";

  function fromWorker(r, message) {
    if (run !== r && message.kind !== "shown") return;
    switch (message.kind) {
      case "out":
        if (message.written > 0) outputWritten(r.transcript, message.written, message.lastByte, message.tail);
        if (message.change) {
          r.reader.apply(message.change);
          if (view) view.programOutput();
        }
        if (message.noMemory) statusText.textContent = NO_MEMORY_SAID;
        for (const bytes of message.screen) {
          feed.write(bytes);
          takenIn(r, bytes.length);
        }
        // Released by an answer, the narration shows at once.
        if (r.holding && !message.holding) feed.flush();
        r.holding = message.holding;
        r.unread = message.unread;
        r.memory = message.memory;
        if (!r.holding && statusText.textContent === ANSWER_FIRST) statusText.textContent = "";
        break;
      case "onScreen":
        // Predict was turned on while stores it had not had yet were going
        // out: it asks from the first not on its way to the screen.
        if (view && view.storesOnScreen) view.storesOnScreen(message.stores);
        break;
      case "reading":
        feed.flush(); // the program waits: what it wrote is all there is to see
        watch.reading();
        break;
      case "error":
        if (!r.ended) say(r.transcript, message.text + "\n");
        break;
      case "exit":
        endRun(r, message.status);
        break;
      case "failed":
        runFailed(r, message.message);
        break;
      case "shown":
      case "released": {
        const resume = r.replies.shift();
        if (resume) resume();
        break;
      }
    }
  }

  // What the Worker says back to a message of the page's, in order.
  function ask(r, message) {
    if (!r.worker) return Promise.resolve();
    return new Promise((resume) => {
      r.replies.push(resume);
      r.worker.postMessage(message);
    });
  }

  function send(r, bytes) {
    r.transcript.sent.push(bytes);
    if (r.worker) r.worker.postMessage({ kind: "input", bytes });
    // Once the learner is at work, the next run's program gets ready, out
    // of the way of the page's start.
    if (spare === null) spare = startWorker();
  }

  function endRun(r, status) {
    if (r.ended) return;
    r.ended = true;
    stopWorker(r);
    allShown().then(() => {
      if (run !== r) return;
      const t = r.transcript;
      if (t.lastByte !== 10) say(t, "\n");
      say(t, `[exit status ${status}]\n`);
      // The run has ended, for Enter and for the tests, once its status
      // line is on screen.
      allShown().then(() => (r.status = status));
      t.status = status;
      if (view) view.runEnded(status);
      newRunButton.disabled = false;
      statusText.textContent = `The run ended with status ${status}. Press Enter, or New run, for a fresh table.`;
    });
  }

  // A program that stopped without an exit status (its Worker could not
  // start it, or it failed): the run is over, with no status to give.
  function runFailed(r, why) {
    if (r.ended) return;
    r.ended = true;
    stopWorker(r);
    if (run !== r) return;
    newRunButton.disabled = false;
    statusText.textContent = `The program stopped without an exit status (${why}). Press New run for a fresh table.`;
  }

  // Ctrl-C: what a store held for Predict came before it, so the Worker
  // shows it first, when it holds one, and its reader reads what it has
  // yet to read of the output, so that the view has every store the
  // screen has; else the run ends at once.
  function interrupt(r) {
    r.stopping = true;
    const shown = r.holding || r.unread > 0 ? Promise.race([ask(r, { kind: "release" }),
      new Promise((resume) => setTimeout(resume, RELEASE_MS))]) : Promise.resolve();
    shown.then(() => {
      stopWorker(r);
      say(r.transcript, "^C\n");
      endRun(r, INTERRUPTED);
    });
  }
  // How long a Worker has to answer at Ctrl-C; it answers at its next
  // turn, which comes within 50 ms of writing, once its reader has read up
  // (8 MiB at the most, a fifth of a second).
  const RELEASE_MS = 1000;

  // ---- Predict: the narration held back ----------------------------------
  //
  // With Predict on, the view asks where each word will land before the
  // screen shows the program's narration of its store.  It tells the page
  // one thing, through letShow: how many stores of the live run may be on
  // screen now (Infinity: all).  The page tells the run's Worker, which
  // works out the rest with the run's reader and NarrationHold
  // (hold.js): the narration of the first store not allowed starts just
  // after its word prompt, and from that byte the Worker keeps what the
  // program writes.  The program goes on until that store is narrated, and
  // then waits: what is held is a store's narration and a write at the
  // most.  The transcript is the same either way; only the screen waits.

  const ANSWER_FIRST = "Predict: answer where the word goes in the table first, or turn Predict off.";
  // What the view last let show: a new run's hold starts from it, since
  // the view speaks only when the number changes.
  let storesAllowed = Infinity;

  // The view's one word on the hold: the live run's stores that may be on
  // screen now.
  function letShow(stores) {
    storesAllowed = stores;
    if (run && run.worker) run.worker.postMessage({ kind: "allowed", stores });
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
    if (run && !run.ended) {
      stopWorker(run);
      endRun(run, INTERRUPTED);
    }
    if (run && run.transcript.status !== undefined) previous = run.transcript;
    feed.reset();
    term.reset();
    // The live run's reader is in its Worker; the view draws from a mirror
    // of it, which each "out" message brings up to date.
    const reader = new ReaderMirror();
    const r = { worker: takeWorker(), replies: [], line: "", cells: [], ended: false, stopping: false, status: null,
      transcript: newTranscript(), reader, holding: false, unread: 0, memory: 0, later: null,
      uncounted: 0, counting: false };
    run = r;
    newRunButton.disabled = true;
    statusText.textContent = previous ? SAVES_PREVIOUS : "";
    if (view) view.runStarted(reader);
    term.focus();
    r.worker.onmessage = (event) => fromWorker(r, event.data);
    r.worker.onerror = (event) => {
      event.preventDefault();
      runFailed(r, event.message || "its Worker failed");
    };
    r.worker.postMessage({ kind: "run", columns: term.cols, allowed: storesAllowed });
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
    if (r.stopping && !r.ended) return; // Ctrl-C: the held narration is on its way first
    if (r.holding && !r.ended && !data.includes("\x03")) {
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
        interrupt(r);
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
  // so that no read of a run is ever suspended while it is called, and
  // for the fold's arithmetic that the view shows with each store.  (The
  // live run's reader, in its Worker, has an instance of its own.)
  let hashing = null;
  function programHash() {
    if (hashing) return hashing;
    hashing = pageProgram({ noInitialRun: true, print: () => {}, printErr: () => {} }).then(moduleHash);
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
      run: () => run, term, feed, latin1, joinBytes, snapshot, replay, allShown, caughtUp, toTerminal, revealOnScroll,
      // Bytes shown by the run's Worker as if its program had written them.
      showOutput: (bytes) => ask(run, { kind: "show", bytes }),
      limitDownload: (bytes) => (downloadedMost = bytes),
      view: () => view,
      setView: (replacement) => (view = replacement),
    });
    if (spare) watch.worker(spare, true); // started before the watcher was there
  }

  startRun();
})();
