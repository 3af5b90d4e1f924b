// The page around linprobe: a terminal in line mode in front of the program
// compiled to WebAssembly, a fresh run whenever one has ended, and the
// transcript of what the terminal showed.
"use strict";
(function () {
  // Bytes handed to the terminal and not yet shown: above HIGH_WATER the
  // program waits until no more than LOW_WATER are left.
  const HIGH_WATER = 1 << 18;
  const LOW_WATER = 1 << 16;
  const INTERRUPTED = 130; // what a shell reports for a run ended by Ctrl-C
  const encoder = new TextEncoder();
  const never = new Promise(() => {});

  const screen = document.getElementById("terminal");
  const newRunButton = document.getElementById("new-run");
  const saveButton = document.getElementById("save");
  const statusText = document.getElementById("status");

  const term = new Terminal({
    convertEol: true,
    screenReaderMode: true,
    scrollback: 100000,
    fontSize: 15,
    cursorBlink: true,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(screen);
  fit.fit();
  new ResizeObserver(() => fit.fit()).observe(screen);

  // xterm.js's screen-reader mode keeps announcing a line until it ends,
  // and a table's listing is one line of megabytes: past what anyone would
  // have read out, its live region is emptied, or it slows the page down
  // twentyfold.
  const liveRegion = screen.querySelector(".live-region");
  const MOST_ANNOUNCED = 4096;

  let shown = [];   // everything the terminal was given, echo included
  let lastByte = 10;
  let unshown = 0;
  let catchingUp = [];
  let chunks = null; // the program's writes, when recorded
  let promptShownAt = null; // when the first prompt was on screen
  let run = null;

  function record(bytes) {
    shown.push(bytes);
    lastByte = bytes[bytes.length - 1];
  }

  // Hands bytes to the terminal; true when the writer should wait.
  function show(bytes) {
    if (typeof bytes === "string") bytes = encoder.encode(bytes);
    if (bytes.length === 0) return false;
    record(bytes);
    unshown += bytes.length;
    term.write(bytes, () => {
      unshown -= bytes.length;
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

  // The program's standard input: lines as the learner sends them, and
  // null for the end of input.
  function takeInput(r, size) {
    const first = r.input[0];
    if (first === null) return new Uint8Array(0);
    if (first.length <= size) {
      r.input.shift();
      return first;
    }
    r.input[0] = first.subarray(size);
    return first.subarray(0, size);
  }

  function readInput(r, size) {
    if (r.ended) return never;
    if (r.input.length > 0) return Promise.resolve(takeInput(r, size));
    return new Promise((resume) => {
      r.waiting = () => resume(takeInput(r, size));
    });
  }

  function send(r, bytes) {
    r.input.push(bytes);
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
      if (lastByte !== 10) show("\n");
      show(`[exit status ${status}]\n`);
      r.status = status;
      if (window.linprobeView) window.linprobeView.runEnded(status);
      newRunButton.disabled = false;
      statusText.textContent = `The run ended with status ${status}. Press Enter, or New run, for a fresh table.`;
    });
  }

  function startRun() {
    if (run && !run.ended) endRun(run, INTERRUPTED);
    term.reset();
    shown = [];
    lastByte = 10;
    const r = { input: [], waiting: null, line: "", ended: false, status: null };
    run = r;
    if (window.linprobeView) window.linprobeView.runStarted();
    newRunButton.disabled = true;
    statusText.textContent = "";
    term.focus();
    createLinprobe({
      noInitialRun: true,
      readInput: (size) => {
        if (promptShownAt === null) allShown().then(() => (promptShownAt = promptShownAt || performance.now()));
        return readInput(r, size);
      },
      writeOutput: (bytes) => {
        if (r.ended) return 1; // a stopped run waits for ever at its next write
        if (chunks) chunks.push(bytes);
        if (window.linprobeView) window.linprobeView.programOutput(bytes);
        return show(bytes) ? 1 : 0;
      },
      catchUp: () => (r.ended ? never : caughtUp()),
      print: () => {},
      printErr: (text) => {
        if (!r.ended) show(text + "\n");
      },
      quit: (status, toThrow) => {
        endRun(r, status);
        throw toThrow;
      },
    }).then((program) => {
      if (r.ended) return;
      program
        .ccall("main", "number", [], [], { async: true })
        .then((status) => endRun(r, status), () => {});
    });
  }

  // Line mode, as a terminal's driver gives it: echo, Backspace, Enter
  // sends the line with its newline, Ctrl-D ends input on an empty line or
  // sends the line so far, Ctrl-C stops the run.
  function typed(data) {
    const r = run;
    if (data.startsWith("\x1b")) return; // arrow and function keys
    for (const ch of data) {
      if (r.ended) {
        if (ch === "\r" && r.status !== null) startRun();
        return;
      }
      if (ch === "\r" || ch === "\n") {
        const line = encoder.encode(r.line + "\n");
        record(line);
        term.write("\n");
        send(r, line);
        r.line = "";
      } else if (ch === "\x7f" || ch === "\b") {
        if (r.line.length > 0) {
          const chars = Array.from(r.line);
          chars.pop();
          r.line = chars.join("");
          term.write("\b \b");
        }
      } else if (ch === "\x04") {
        if (r.line === "") {
          send(r, null);
        } else {
          const line = encoder.encode(r.line);
          record(line);
          send(r, line);
          r.line = "";
        }
      } else if (ch === "\x03") {
        r.line = "";
        show("^C\n");
        endRun(r, INTERRUPTED);
        return;
      } else if (ch === "\t" || ch >= " ") { // a pasted tab separates words too
        r.line += ch;
        term.write(ch);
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
  // press xterm.js has taken already.
  const textArea = screen.querySelector(".xterm-helper-textarea");
  let keyHeld = false;
  textArea.addEventListener("keydown", () => (keyHeld = true), true);
  textArea.addEventListener("keyup", () => (keyHeld = false), true);
  textArea.addEventListener("input", (event) => {
    if (!keyHeld && event.inputType === "insertText" && event.data && !event.isComposing) {
      typed(event.data);
      textArea.value = "";
    }
  });

  function save() {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(shown, { type: "text/plain" }));
    link.download = "linprobe-transcript.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    term.focus();
  }

  newRunButton.addEventListener("click", startRun);
  saveButton.addEventListener("click", save);

  function latin1(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    return text;
  }

  // For the tests and the benchmark: the transcript, and the floor, which
  // writes the program's recorded chunks into the terminal as the program
  // did, with no program behind it.
  window.linprobePage = {
    transcript: () => shown.map(latin1).join(""),
    shownLength: () => shown.reduce((total, bytes) => total + bytes.length, 0),
    endsWith: (tail) => {
      let i = tail.length;
      for (let c = shown.length - 1; c >= 0 && i > 0; c--)
        for (let b = shown[c].length - 1; b >= 0 && i > 0; b--)
          if (shown[c][b] !== tail[--i]) return false;
      return i === 0;
    },
    status: () => (run && run.ended ? run.status : null),
    shownOnScreen: allShown,
    startup: () => promptShownAt,
    recordChunks: () => {
      chunks = [];
    },
    // Both as strings of one character a byte.
    recorded: () => chunks.map((bytes) => latin1(bytes)),
    // The floor's time, from its first write to the last line drawn.
    floor: async (recorded) => {
      const writes = recorded.map((text) => Uint8Array.from(text, (c) => c.charCodeAt(0)));
      const start = performance.now();
      for (const bytes of writes) if (show(bytes)) await caughtUp();
      await allShown();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return performance.now() - start;
    },
  };

  startRun();
})();
