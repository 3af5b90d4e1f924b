// SPDX-License-Identifier: MIT
// The page around linprobe: a terminal in line mode in front of the program
// compiled to WebAssembly, a fresh run whenever one has ended, and the
// transcript of each run, kept as the input that made it so that memory
// stays small whatever the table's size.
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
  // A saved transcript larger than this ends with a line that says how
  // much of the run it leaves out.
  let savedMost = 2 ** 30;
  const BLOB_PART = 1 << 22;
  const TAIL = 4096; // bytes of the transcript kept for the tests' waits
  const encoder = new TextEncoder();

  const screen = document.getElementById("terminal");
  const newRunButton = document.getElementById("new-run");
  const saveButton = document.getElementById("save");
  const statusText = document.getElementById("status");

  const term = new Terminal({
    convertEol: true,
    screenReaderMode: true,
    scrollback: SCROLLBACK,
    fontSize: 15,
    cursorBlink: true,
    // The page, not the program's output, decides how a paste arrives,
    // and a link in the output goes nowhere.
    ignoreBracketedPasteMode: true,
    linkHandler: { activate: () => {}, allowNonHttpProtocols: false },
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(screen);
  fit.fit();
  new ResizeObserver(() => fit.fit()).observe(screen);

  // xterm.js's screen-reader mode keeps announcing a line until it ends,
  // and a listing can be a long line: past what anyone would have read
  // out, its live region is emptied, or it slows the page down.
  const liveRegion = screen.querySelector(".live-region");
  const MOST_ANNOUNCED = 4096;

  let unshown = 0;
  let catchingUp = [];
  let chunks = null; // the program's writes, when recorded
  let promptShownAt = null; // when the first prompt was on screen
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

  // For the tests and the benchmark: the program instances still alive.
  let liveInstances = 0;
  const instances = new FinalizationRegistry(() => liveInstances--);
  let memories = [];
  function counted(program) {
    liveInstances++;
    instances.register(program, null);
    memories.push(new WeakRef(program));
  }
  function wasmBytes() {
    memories = memories.filter((held) => held.deref() !== undefined);
    return memories.reduce((total, held) => total + held.deref().HEAPU8.buffer.byteLength, 0);
  }

  // ---- The transcript ----------------------------------------------------
  //
  // A run's transcript is the program's output with the page's own bytes
  // (the echo, ^C, the status line) at the output offsets where they came.
  // Only the input and those bytes are kept; the output is made again by a
  // fresh instance of the program, which is deterministic, when the
  // transcript is wanted.

  function newTranscript() {
    return { sent: [], marks: [], written: 0, length: 0, tail: new Uint8Array(0), lastByte: 10 };
  }

  function keepTail(t, bytes) {
    const joined = new Uint8Array(Math.min(TAIL, t.tail.length + bytes.length));
    const fromBytes = Math.min(bytes.length, joined.length);
    joined.set(t.tail.subarray(t.tail.length - (joined.length - fromBytes)), 0);
    joined.set(bytes.subarray(bytes.length - fromBytes), joined.length - fromBytes);
    t.tail = joined;
    t.length += bytes.length;
    t.lastByte = bytes[bytes.length - 1];
  }

  function outputWritten(t, bytes) {
    t.written += bytes.length;
    keepTail(t, bytes);
  }

  function mark(t, bytes) {
    if (typeof bytes === "string") bytes = encoder.encode(bytes);
    if (bytes.length === 0) return;
    t.marks.push({ at: t.written, bytes });
    keepTail(t, bytes);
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

  // Makes the transcript again, handing its bytes in order to sink: a
  // fresh instance is given the same input, and its output is cut where the
  // run's was (a run stopped by Ctrl-C, or a run still going on).  Gives
  // the number of output bytes the fresh instance fell short by, 0 when it
  // made them all.
  async function replay(s, sink) {
    let next = 0;
    let written = 0;
    const marksUpTo = (offset) => {
      while (next < s.marks.length && s.marks[next].at <= offset) sink(s.marks[next++].bytes);
    };
    marksUpTo(0);
    if (s.written > 0) {
      await new Promise((done) => {
        const queue = s.sent.slice();
        createLinprobe({
          noInitialRun: true,
          readInput: (size) => {
            if (written >= s.written || queue.length === 0) {
              done();
              return forever();
            }
            return Promise.resolve(takeInput(queue, size));
          },
          writeOutput: (bytes) => {
            let from = 0;
            while (from < bytes.length && written < s.written) {
              const until = next < s.marks.length ? s.marks[next].at : s.written;
              const end = Math.min(bytes.length, from + Math.min(until, s.written) - written);
              sink(bytes.subarray(from, end));
              written += end - from;
              from = end;
              if (written < s.written) marksUpTo(written);
            }
            if (written < s.written) return 0;
            done();
            return 1;
          },
          catchUp: forever,
          print: () => {},
          printErr: () => {},
          quit: (status, toThrow) => {
            done();
            throw toThrow;
          },
        }).then((program) => {
          counted(program);
          program.ccall("main", "number", [], [], { async: true }).then(done, done);
        }, done);
      });
    }
    marksUpTo(Infinity);
    return s.written - written;
  }

  // The transcript as a Blob, built in parts so that the page holds only a
  // few megabytes of it at a time.
  async function transcriptBlob(s) {
    const parts = [];
    let part = [];
    let partSize = 0;
    let total = 0;
    let left = 0;
    const missing = await replay(s, (bytes) => {
      if (total + bytes.length > savedMost) {
        left += total + bytes.length - Math.max(total, savedMost);
        bytes = bytes.subarray(0, Math.max(0, savedMost - total));
      }
      if (bytes.length === 0) return;
      part.push(bytes);
      partSize += bytes.length;
      total += bytes.length;
      if (partSize >= BLOB_PART) {
        parts.push(new Blob(part));
        part = [];
        partSize = 0;
      }
    });
    parts.push(new Blob(part));
    if (missing > 0)
      parts.push(`\n[The page could not make this run again: ${missing} bytes of its output are missing.]\n`);
    if (left > 0)
      parts.push(`\n[The page saves at most ${savedMost} bytes: the last ${left} bytes of this run are left out.]\n`);
    return new Blob(parts, { type: "text/plain" });
  }

  // ---- The terminal ------------------------------------------------------

  // Hands text to the terminal; true when the writer should wait.
  function toTerminal(text) {
    if (text.length === 0) return unshown > HIGH_WATER;
    unshown += text.length;
    term.write(text, () => {
      unshown -= text.length;
      if (liveRegion && liveRegion.textContent.length > MOST_ANNOUNCED) liveRegion.textContent = "";
      if (unshown <= LOW_WATER) {
        const waiting = catchingUp;
        catchingUp = [];
        waiting.forEach((resume) => resume());
      }
    });
    return unshown > HIGH_WATER;
  }

  function caughtUp() {
    return unshown <= LOW_WATER ? Promise.resolve() : new Promise((resume) => catchingUp.push(resume));
  }

  function allShown() {
    return new Promise((done) => term.write("", done));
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

  function showPiece(bytes) {
    const seen = visible(bytes, line.held);
    line.held = seen.held;
    return toTerminal(seen.text);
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
      return false;
    }
    let wait = false;
    if (line.waitingBytes === 0 && line.shown < FOLDED_START) {
      let cut = Math.min(piece.length, FOLDED_START - line.shown);
      if (cut < piece.length) while (cut > 0 && isContinuation(piece[cut])) cut--;
      wait = showPiece(piece.subarray(0, cut));
      line.shown += cut;
      piece = piece.subarray(cut);
    }
    if (piece.length === 0) return wait;
    if (line.shown + line.waitingBytes + piece.length <= LONGEST_WHOLE) {
      line.waiting.push(piece);
      line.waitingBytes += piece.length;
    } else {
      line.hidden = line.waitingBytes + piece.length;
      line.waiting = [];
      line.waitingBytes = 0;
    }
    return wait;
  }

  function showWaiting() {
    let wait = false;
    for (const piece of line.waiting) wait = showPiece(piece) || wait;
    line.waiting = [];
    line.waitingBytes = 0;
    return wait;
  }

  function lineEnds() {
    let wait = showWaiting();
    if (line.held !== null) toTerminal(Uint8Array.of(line.held));
    if (line.hidden > 0) toTerminal(foldMarker(line.hidden));
    wait = toTerminal("\n") || wait;
    line = freshLine();
    return wait;
  }

  function showOutput(bytes) {
    let wait = false;
    let from = 0;
    while (from < bytes.length) {
      const newline = bytes.indexOf(10, from);
      const end = newline < 0 ? bytes.length : newline;
      if (end > from) wait = lineGoesOn(bytes.subarray(from, end)) || wait;
      if (newline < 0) break;
      wait = lineEnds() || wait;
      from = newline + 1;
    }
    return wait;
  }

  // The page's own text, which is the transcript's too.
  function say(t, text) {
    mark(t, text);
    showWaiting();
    toTerminal(text);
    line = freshLine();
  }

  // ---- Runs --------------------------------------------------------------

  function readInput(r, size) {
    if (r.ended) return forever();
    if (r.input.length > 0) return Promise.resolve(takeInput(r.input, size));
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
    r.ended = true;
    allShown().then(() => {
      if (run !== r) return;
      const t = r.transcript;
      if (t.lastByte !== 10) say(t, "\n");
      say(t, `[exit status ${status}]\n`);
      r.status = status;
      t.status = status;
      if (window.linprobeView) window.linprobeView.runEnded(status);
      newRunButton.disabled = false;
      statusText.textContent = `The run ended with status ${status}. Press Enter, or New run, for a fresh table.`;
    });
  }

  function programWrote(r, bytes) {
    if (chunks) chunks.push(bytes);
    outputWritten(r.transcript, bytes);
    if (window.linprobeView) window.linprobeView.programOutput(bytes);
    if (bytes.length < 200 && String.fromCharCode(...bytes).includes("Not enough memory for a table of"))
      statusText.textContent = "That limit is this page's own: a browser tab gives the program far less " +
        "memory than a computer has, and linprobe built for your computer takes much larger tables.";
    return showOutput(bytes);
  }

  function startRun() {
    if (run && !run.ended) endRun(run, INTERRUPTED);
    if (run && run.transcript.status !== undefined) previous = run.transcript;
    term.reset();
    line = freshLine();
    const r = { input: [], waiting: null, line: "", cells: [], ended: false, status: null,
      transcript: newTranscript(), busySince: null };
    run = r;
    newRunButton.disabled = true;
    statusText.textContent = previous
      ? "A fresh run. Until you send its size, Save transcript saves the run before."
      : "";
    if (window.linprobeView) window.linprobeView.runStarted();
    term.focus();
    createLinprobe({
      noInitialRun: true,
      readInput: (size) => {
        if (promptShownAt === null) allShown().then(() => (promptShownAt = promptShownAt || performance.now()));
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
        return caughtUp().then(nextTurn).then(() => {
          r.busySince = performance.now();
        });
      },
      print: () => {},
      printErr: (text) => {
        if (!r.ended) say(r.transcript, text + "\n");
      },
      quit: (status, toThrow) => {
        endRun(r, status);
        throw toThrow;
      },
    }).then((program) => {
      counted(program);
      if (r.ended) return;
      program
        .ccall("main", "number", [], [], { async: true })
        .then((status) => endRun(r, status), () => {});
    });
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

  // Echoes a typed character and measures, once the terminal has drawn it,
  // how many cells it took: two for a double-width letter, up to eight for
  // a Tab.
  function echo(r, ch) {
    const cell = { from: null, width: 1 };
    r.cells.push(cell);
    term.write("", () => (cell.from = cursorCell()));
    term.write(ch, () => (cell.width = cursorCell() - cell.from));
  }

  function erase(r) {
    const chars = Array.from(r.line);
    chars.pop();
    r.line = chars.join("");
    const cell = r.cells.pop();
    const width = cell && cell.from !== null ? cell.width : 1;
    if (width <= 0) return;
    const column = cell && cell.from !== null ? cell.from % term.cols : null;
    const rowsUp = cell && cell.from !== null ? Math.floor((cell.from + width) / term.cols) -
      Math.floor(cell.from / term.cols) : 0;
    if (column === null) term.write("\b \b");
    else term.write((rowsUp > 0 ? `\x1b[${rowsUp}A` : "") + `\x1b[${column + 1}G\x1b[J`);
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
    for (const ch of data) {
      if (r.ended) {
        if (ch === "\r" && r.status !== null) startRun();
        return;
      }
      if (ch === "\r" || ch === "\n") {
        previous = null;
        sendLine(r, r.line + "\n");
        term.write("\n");
      } else if (ch === "\x7f" || ch === "\b") {
        if (r.line.length > 0) erase(r);
      } else if (ch === "\x04") {
        previous = null;
        if (r.line === "") send(r, null);
        else sendLine(r, r.line);
      } else if (ch === "\x03") {
        r.line = "";
        say(r.transcript, "^C\n");
        endRun(r, INTERRUPTED);
        return;
      } else if (!isControl(ch)) {
        r.line += ch;
        echo(r, ch);
      }
    }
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

  async function save() {
    saveButton.disabled = true;
    try {
      const blob = await transcriptBlob(snapshot(savable()));
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "linprobe-transcript.txt";
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    } finally {
      saveButton.disabled = false;
      term.focus();
    }
  }

  newRunButton.addEventListener("click", startRun);
  saveButton.addEventListener("click", save);

  const { latin1, moduleHash } = window.linprobeTranscript;

  // The program's own hash, for the table view's check of a transcript
  // opened from a file: from an instance of its own that never runs main,
  // so that no read of a run is ever suspended while it is called.
  let hashing = null;
  window.linprobeHash = () =>
    hashing || (hashing = createLinprobe({ noInitialRun: true, print: () => {}, printErr: () => {} }).then(moduleHash));

  // For the tests and the benchmark: the transcript, and the floor, which
  // writes the program's recorded chunks into the terminal as the program
  // did, with no program behind it.
  window.linprobePage = {
    transcript: async () => {
      const parts = [];
      await replay(snapshot(run.transcript), (bytes) => parts.push(latin1(bytes)));
      return parts.join("");
    },
    shownLength: () => run.transcript.length,
    endsWith: (tail) => {
      const kept = run.transcript.tail;
      if (tail.length > kept.length) return false;
      return tail.every((byte, i) => kept[kept.length - tail.length + i] === byte);
    },
    status: () => (run && run.ended ? run.status : null),
    shownOnScreen: allShown,
    startup: () => promptShownAt,
    liveInstances: () => liveInstances,
    limitSaved: (bytes) => (savedMost = bytes),
    // A run whose input the page has lost track of, to show what a save says.
    forgetInput: (index) => run.transcript.sent.splice(index, 1),
    wasmBytes,
    // The terminal's lines, scrollback included, wrapped rows joined.
    screenText: () => {
      const buffer = term.buffer.active;
      const lines = [];
      for (let y = 0; y < buffer.length; y++) {
        const row = buffer.getLine(y);
        const text = row.translateToString(false);
        if (row.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
        else lines.push(text);
      }
      return lines.map((text) => text.trimEnd()).join("\n");
    },
    modes: () => ({ ...term.modes }),
    recordChunks: () => {
      chunks = [];
    },
    // Both as strings of one character a byte.
    recorded: () => chunks.map((bytes) => latin1(bytes)),
    // The floor's time, from its first write to the last line drawn.
    floor: async (recorded) => {
      const writes = recorded.map((text) => Uint8Array.from(text, (c) => c.charCodeAt(0)));
      const start = performance.now();
      for (const bytes of writes) if (showOutput(bytes)) await caughtUp();
      await allShown();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return performance.now() - start;
    },
  };

  startRun();
})();
