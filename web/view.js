// SPDX-License-Identifier: MIT
// The picture of the table beside the terminal, drawn from the program's
// own narration as the transcript reader takes it in: every slot of a small
// table (a window of slots and an overview strip for a large one), the
// current store with its home slot, numbered candidates and landing slot,
// the slots a word can reach when M is a multiple of 5, the load factor and
// the runs of taken slots. Steps go back and forth through the stores of
// the live run or of a transcript opened from a file.
"use strict";
(function () {
  const { TranscriptReader, reachable, wordAt } = window.linprobeTranscript;
  const SMALL_TABLE = 300;   // slots drawn whole; above this, a window
  const WINDOW_ROWS = 6;
  const CANDIDATES_LISTED = 100; // candidate slots listed; the strip marks all
  const PROBE_LIMIT = 999;
  const STEP = 5;
  const LIVE_INTERVAL = 100; // milliseconds between live drawings at the most

  const $ = (id) => document.getElementById(id);
  const view = $("view");
  const tableBox = $("view-table");
  const strip = $("view-strip");
  const backButton = $("view-back");
  const forwardButton = $("view-forward");
  const liveButton = $("view-live");
  const openInput = $("view-open");
  const positionText = $("view-position");
  const storeText = $("view-store");
  const abortText = $("view-abort");
  const candidateList = $("view-candidates");
  const candidateMore = $("view-candidates-more");
  const loadBar = $("view-load");
  const loadText = $("view-load-text");
  const clusterText = $("view-clusters");
  const announcer = $("view-announce");
  const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");

  const decoder = new TextDecoder("utf-8", { fatal: false });

  let live = new TranscriptReader();
  let shown = live;          // the reader on view: the live run's or a file's
  let following = true;      // the view follows the live program
  let runIndex = 0;
  let count = 0;             // steps of the run shown as done
  let windowStart = 0;       // first slot of the window on a large table
  let aimAgain = false;      // the window is to be centred on the live store
  let frame = 0;
  let waiting = 0;           // a timer for the next live drawing
  let lastDrawn = -Infinity;
  let lastLanding = -Infinity;
  let drawings = 0;          // for the tests: how often the view was drawn
  let drawnVersion = -1;
  let announced = "";

  // A word for the screen: bytes decoded as UTF-8, control and direction
  // characters made visible so that a word cannot hide or reorder text.
  function display(word) {
    const text = decoder.decode(word.bytes).replace(/[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g,
      (c) => (c < " " ? String.fromCharCode(0x2400 + c.charCodeAt(0)) : c === "\x7f" ? "\u2421"
        : "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0")));
    return word.length > word.bytes.length ? text + "\u2026" : text;
  }

  function fullWord(word) {
    return word.length > word.bytes.length ? `${display(word)} (${word.length} bytes, cut)` : display(word);
  }

  function currentRun() {
    return shown.runs[runIndex] || null;
  }

  function currentStep(run) {
    return run && count > 0 ? run.steps[count - 1] : null;
  }

  // The step's marks on each slot: home, candidate numbers, landing.
  function marksOf(step) {
    const marks = new Map();
    if (!step) return marks;
    const mark = (slot) => {
      if (!marks.has(slot)) marks.set(slot, { home: false, numbers: [], landing: false });
      return marks.get(slot);
    };
    mark(step.home).home = true;
    step.candidates.forEach((slot, at) => mark(slot).numbers.push(at + 1));
    if (step.landing !== null) mark(step.landing).landing = true;
    return marks;
  }

  function numbersText(numbers) {
    if (numbers.length === 1) return String(numbers[0]);
    if (numbers.length === 2) return numbers.join(", ");
    return `${numbers[0]}, ${numbers[1]} \u2026 ${numbers[numbers.length - 1]} (${numbers.length}\u00d7)`;
  }

  // One slot: its index, its word or nothing, and the marks of the store.
  function slotCell(run, step, marks, slot) {
    const cell = document.createElement("div");
    cell.setAttribute("role", "cell");
    cell.className = "slot";
    cell.dataset.slot = slot;
    const word = wordAt(run, slot, count);
    const name = word ? display(word) : "free";
    cell.setAttribute("aria-label", `slot ${slot}: ${name}`);
    const index = document.createElement("span");
    index.className = "index";
    index.textContent = slot;
    const text = document.createElement("span");
    text.className = "word";
    text.textContent = word ? display(word) : "";
    cell.append(index, text);
    if (word) {
      cell.classList.add("taken");
      cell.title = `slot ${slot}: ${fullWord(word)}`;
    } else {
      cell.classList.add("free");
    }
    const notes = [];
    const mark = marks.get(slot);
    if (mark) {
      const badges = document.createElement("span");
      badges.className = "marks";
      const badge = (kind, label) => {
        const b = document.createElement("span");
        b.className = "badge " + kind;
        b.textContent = label;
        badges.append(b);
      };
      if (mark.home) {
        cell.classList.add("home");
        badge("home", "home");
        notes.push("home slot");
      }
      if (mark.numbers.length > 0) {
        cell.classList.add("candidate");
        badge("candidate", numbersText(mark.numbers));
        notes.push((mark.numbers.length === 1 ? "candidate " : "candidates ") + numbersText(mark.numbers));
      }
      if (mark.landing) {
        cell.classList.add("landing");
        badge("landing", "stored");
        notes.push(`${display(step.word)} stored here`);
      }
      cell.append(badges);
    }
    if (step && run.size % STEP === 0 && reachable(run.size, step.home, slot)) {
      cell.classList.add("reachable");
      notes.push("reachable");
    }
    if (notes.length > 0) cell.setAttribute("aria-description", notes.join(", "));
    return cell;
  }

  // Sizes as the ResizeObserver last reported them, so that drawing never
  // forces a layout of the page (and of the terminal in it).
  let tableWidth = tableBox.clientWidth;
  let stripWidth = 0;
  const WORD_FONT = 0.85 * 16;   // .slot's font size in pixels
  const CHARACTER = 0.6 * WORD_FONT; // a monospace character's width, near enough

  function columns() {
    return tableWidth >= 700 ? 10 : 5;
  }

  // How many characters of a word fit in a cell.
  function cellCharacters() {
    return Math.floor((tableWidth / columns() - 12) / CHARACTER);
  }

  // The slots drawn: all of a small table, a window of a large one.
  function drawnRange(run) {
    if (run.size <= SMALL_TABLE) return [0, run.size];
    const length = WINDOW_ROWS * columns();
    const start = Math.max(0, Math.min(windowStart, run.size - length));
    return [start, Math.min(run.size, start + length)];
  }

  // What the drawn table shows; a drawing for the same is left as it is,
  // so that a load factor line does not cut the landing's animation short.
  let drawnTable = null;

  function drawTable(run, step) {
    const [start, end] = drawnRange(run);
    const width = columns();
    const key = { run, count, start, end, width };
    if (drawnTable && Object.keys(key).every((name) => drawnTable[name] === key[name])) return false;
    drawnTable = key;
    const marks = marksOf(step);
    const rows = [];
    for (let rowStart = start - (start % width); rowStart < end; rowStart += width) {
      const row = document.createElement("div");
      row.setAttribute("role", "row");
      for (let slot = Math.max(rowStart, start); slot < Math.min(rowStart + width, end); slot++)
        row.append(slotCell(run, step, marks, slot));
      rows.push(row);
    }
    tableBox.style.setProperty("--columns", width);
    tableBox.replaceChildren(...rows);
    // A word cut by the cell's width is reachable by Tab, and focus shows it whole.
    const fits = cellCharacters();
    for (const text of tableBox.querySelectorAll(".taken .word"))
      if (Array.from(text.textContent).length > fits) text.parentElement.tabIndex = 0;
    const whole = run.size <= SMALL_TABLE;
    tableBox.setAttribute("aria-label", whole ? `Hash table of ${run.size} slots`
      : `Hash table of ${run.size} slots, slots ${start} to ${end - 1} shown`);
    return true;
  }

  // The overview strip: each pixel a range of slots, darker the fuller;
  // any slot taken makes a range visible at all. Triangles mark the home
  // slot (above) and the landing slot (below), ticks the candidates.
  function drawStrip(run, step) {
    const large = run.size > SMALL_TABLE;
    strip.hidden = !large;
    if (!large) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.floor(stripWidth * ratio));
    const height = Math.floor(40 * ratio);
    if (strip.width !== width || strip.height !== height) {
      strip.width = width;
      strip.height = height;
    }
    const context = strip.getContext("2d");
    const colour = stripColour;
    context.fillStyle = colour("--strip-free");
    context.fillRect(0, 0, width, height);
    const pixelOf = (slot) => Math.min(width - 1, Math.floor((slot / run.size) * width));
    const taken = new Map();
    for (let at = 0; at < count; at++) {
      const landing = run.steps[at].landing;
      if (landing !== null) taken.set(pixelOf(landing), (taken.get(pixelOf(landing)) || 0) + 1);
    }
    const top = Math.floor(height * 0.25);
    const band = Math.floor(height * 0.5);
    for (const [pixel, slots] of taken) {
      const range = Math.max(1, run.size / width);
      context.globalAlpha = 0.3 + 0.7 * Math.min(1, slots / range);
      context.fillStyle = colour("--strip-taken");
      context.fillRect(pixel, top, 1, band);
    }
    context.globalAlpha = 1;
    const [start, end] = drawnRange(run);
    context.strokeStyle = colour("--strip-window");
    context.lineWidth = Math.max(1, ratio);
    const left = pixelOf(start);
    context.strokeRect(left + 0.5, top - 2, Math.max(3, pixelOf(end - 1) - left + 1), band + 4);
    strip.setAttribute("aria-valuemax", run.size - 1);
    strip.setAttribute("aria-valuenow", start);
    strip.setAttribute("aria-valuetext", `slots ${start} to ${end - 1} of ${run.size}`);
    if (!step) return;
    context.fillStyle = colour("--strip-mark");
    for (const slot of step.candidates) context.fillRect(pixelOf(slot), top + band - 3, 1, 3);
    const triangle = (slot, y, tip) => {
      const x = pixelOf(slot) + 0.5;
      context.beginPath();
      context.moveTo(x - top / 2, y);
      context.lineTo(x + top / 2, y);
      context.lineTo(x, tip);
      context.fill();
    };
    triangle(step.home, 0, top);
    if (step.landing !== null) triangle(step.landing, height, top + band);
  }

  // The strip's colours from the style sheet, read again when the theme changes.
  const stripColours = new Map();
  function stripColour(name) {
    if (!stripColours.has(name)) stripColours.set(name, getComputedStyle(strip).getPropertyValue(name).trim());
    return stripColours.get(name);
  }
  window.matchMedia("(prefers-color-scheme: light)").addEventListener("change", () => {
    stripColours.clear();
    schedule();
  });

  function showWindowAround(run, slot) {
    const width = columns();
    const length = WINDOW_ROWS * width;
    const start = Math.floor(Math.max(0, slot - length / 2) / width) * width;
    windowStart = Math.max(0, Math.min(start, run.size - length + ((width - (run.size % width)) % width)));
  }

  function storeSentence(run, step) {
    const word = display(step.word);
    const start = `${word} hashed to ${step.home}`;
    if (step.kind === "abort")
      return `${start}, collided with ${display(step.collidedWith)}, and was not saved after ${PROBE_LIMIT} candidates.`;
    if (step.candidates.length === 0) return `${start} and was stored in its home slot.`;
    const tries = step.candidates.length === 1 ? "1 candidate" : `${step.candidates.length} candidates`;
    return `${start}, collided with ${display(step.collidedWith)}, and was stored in slot ${step.landing} after ${tries}.`;
  }

  // Why the abort came, in one sentence.
  function abortSentence(run, step) {
    const word = display(step.word);
    if (run.size % STEP === 0) {
      const reach = run.size / STEP;
      const slots = reach === 1 ? "the 1 slot" : `the ${reach} slots`;
      const remainder = step.home % STEP;
      if (step.freeReachable === 0)
        return `Since M = ${run.size} is a multiple of 5, ${word} can reach only ${slots} whose index leaves ` +
          `remainder ${remainder} when divided by 5, and no reachable slot was free among the candidates.`;
      return `Since M = ${run.size} is a multiple of 5, ${word} can reach only ${slots} whose index leaves ` +
        `remainder ${remainder} when divided by 5; no reachable slot was free among the ${PROBE_LIMIT - 1} ` +
        `candidates tested before the limit of ${PROBE_LIMIT}.`;
    }
    if (step.stats.taken === run.size)
      return `The table is full, so no slot was free among the candidates of ${word}.`;
    return `No slot was free among the ${PROBE_LIMIT - 1} candidates of ${word} tested before the limit of ${PROBE_LIMIT}.`;
  }

  // The candidates in order, one item a slot with the numbers that hit it.
  function drawCandidates(run, step) {
    const items = [];
    const groups = new Map();
    if (step) {
      step.candidates.forEach((slot, at) => {
        if (!groups.has(slot)) groups.set(slot, []);
        groups.get(slot).push(at + 1);
      });
    }
    const before = count - 1; // the table as the word found it
    for (const [slot, numbers] of Array.from(groups).slice(0, CANDIDATES_LISTED)) {
      const item = document.createElement("li");
      const occupant = wordAt(run, slot, before);
      const untested = step.kind === "abort" && numbers[numbers.length - 1] === PROBE_LIMIT && numbers.length === 1;
      const what = slot === step.landing ? "free: stored here" : untested ? "not tested: the limit"
        : occupant ? `taken by ${display(occupant)}` : "free";
      item.textContent = `${numbers.length === 1 ? "candidate" : "candidates"} ${numbersText(numbers)}: slot ${slot}, ${what}`;
      if (slot === step.landing) item.className = "landing";
      items.push(item);
    }
    candidateList.replaceChildren(...items);
    const more = groups.size - CANDIDATES_LISTED;
    candidateMore.textContent = more > 0 ? `and ${more} more candidate slots, marked on the strip` : "";
  }

  // The load factor as the program writes it (a single-precision quotient
  // in the general format, six digits), for the moment between a store and
  // its load factor line, which a giant listing can make long.
  function loadFactorText(taken, size) {
    const quotient = Math.fround(Math.fround(taken) / Math.fround(size));
    if (quotient === 0) return "0";
    const [mantissa, exponent] = quotient.toExponential(5).split("e");
    const power = Number(exponent);
    const trim = (digits) => (digits.includes(".") ? digits.replace(/\.?0+$/, "") : digits);
    if (power < -4 || power >= 6)
      return `${trim(mantissa)}e${power < 0 ? "-" : "+"}${String(Math.abs(power)).padStart(2, "0")}`;
    return trim(quotient.toFixed(Math.max(0, 5 - power)));
  }

  function drawFigures(run, step) {
    const stats = step ? step.stats : { taken: 0, runs: 0, longest: 0, candidates: 0, words: 0 };
    loadBar.value = stats.taken / run.size;
    const factor = step && step.loadFactor !== null ? step.loadFactor : loadFactorText(stats.taken, run.size);
    loadText.textContent = `${factor} (${stats.taken} of ${run.size} slots taken)`;
    const mean = stats.words > 0 ? (stats.candidates / stats.words).toFixed(2) : "0";
    clusterText.textContent = `Runs of taken slots: ${stats.runs}; longest run: ${stats.longest}; ` +
      `mean candidates per word: ${mean}.`;
  }

  function drawPosition(run) {
    const runs = shown.runs.length;
    const where = runs > 1 ? `Run ${runIndex + 1} of ${runs}, ` : "";
    const steps = run ? run.steps.length : 0;
    const source = shown === live ? (following ? "live" : "the live run")
      : shown.leftOut ? "opened transcript, cut: stores after its end were left out" : "opened transcript";
    positionText.textContent = `${where}store ${count} of ${steps} (${source})`;
    backButton.disabled = runIndex === 0 && count === 0;
    forwardButton.disabled = !run || (count >= steps && runIndex >= runs - 1);
    liveButton.setAttribute("aria-pressed", String(following));
  }

  function draw() {
    frame = 0;
    lastDrawn = performance.now();
    drawings++;
    if (following) {
      shown = live;
      runIndex = Math.max(0, live.runs.length - 1);
      const run = currentRun();
      const latest = run ? run.steps.length : 0;
      if (latest !== count || aimAgain) {
        count = latest;
        aimAgain = false;
        if (run && run.size > SMALL_TABLE) aimWindow(run);
      }
    }
    const run = currentRun();
    drawnVersion = shown.version;
    drawPosition(run);
    view.classList.toggle("empty", !run || run.size === null);
    if (!run || run.size === null) {
      tableBox.replaceChildren();
      drawnTable = null;
      tableBox.setAttribute("aria-label", "Hash table, no size yet");
      storeText.textContent = "The table appears once the program has its size.";
      abortText.textContent = "";
      strip.hidden = true;
      candidateList.replaceChildren();
      candidateMore.textContent = "";
      return;
    }
    const step = currentStep(run);
    const redrawn = drawTable(run, step);
    drawStrip(run, step);
    drawCandidates(run, step);
    drawFigures(run, step);
    const sentence = step ? storeSentence(run, step) : `An empty table of ${run.size} slots.`;
    storeText.textContent = sentence;
    abortText.textContent = step && step.kind === "abort" ? abortSentence(run, step) : "";
    if (step) announce(step.kind === "abort" ? `${sentence} ${abortText.textContent}` : sentence);
    // Live, while stores pour in, a landing is not animated: only one
    // that comes after a pause, or a step the learner took.
    if (redrawn && step) {
      const now = performance.now();
      const landing = tableBox.querySelector(".landing");
      if (landing && !reducedMotion.matches && (!following || now - lastLanding > 500)) landing.classList.add("arrived");
      lastLanding = now;
    }
  }

  function announce(sentence) {
    if (sentence === announced) return;
    announced = sentence;
    announcer.textContent = sentence;
  }

  // At most one drawing a frame, however fast the program writes; and
  // while it writes, live, no more than one every LIVE_INTERVAL, which
  // is as fast as anyone follows, so that the drawing leaves the page's
  // time to the terminal. The last store is always drawn.
  function schedule() {
    if (frame || waiting) return;
    const wait = following ? lastDrawn + LIVE_INTERVAL - performance.now() : 0;
    if (wait <= 0) {
      frame = requestAnimationFrame(draw);
      return;
    }
    waiting = setTimeout(() => {
      waiting = 0;
      schedule();
    }, wait);
  }

  // The window shows the store's home slot with its landing, where both fit
  // in it; else the landing (or, after an abort, the home slot).
  function aimWindow(run) {
    const step = currentStep(run);
    if (!step) return;
    const { home, landing } = step;
    const room = (WINDOW_ROWS - 1) * columns();
    const both = landing !== null && Math.abs(landing - home) < room;
    showWindowAround(run, both ? Math.floor((home + landing) / 2) : landing !== null ? landing : home);
  }

  function moveTo(newRunIndex, newCount) {
    following = false;
    runIndex = newRunIndex;
    count = newCount;
    const run = currentRun();
    if (run && run.size > SMALL_TABLE) aimWindow(run);
    schedule();
  }

  function back() {
    if (count > 0) moveTo(runIndex, count - 1);
    else if (runIndex > 0) moveTo(runIndex - 1, shown.runs[runIndex - 1].steps.length);
  }

  function forward() {
    const run = currentRun();
    if (!run) return;
    if (count < run.steps.length) moveTo(runIndex, count + 1);
    else if (runIndex < shown.runs.length - 1) moveTo(runIndex + 1, 0);
  }

  function goLive() {
    following = true;
    shown = live;
    aimAgain = true;
    schedule();
  }

  backButton.addEventListener("click", back);
  forwardButton.addEventListener("click", forward);
  liveButton.addEventListener("click", goLive);
  view.addEventListener("keydown", (event) => {
    if (event.target === strip || event.target === openInput || event.altKey || event.ctrlKey || event.metaKey) return;
    const run = currentRun();
    const keys = {
      ArrowLeft: back,
      ArrowRight: forward,
      Home: () => moveTo(0, 0),
      End: () => run && moveTo(shown.runs.length - 1, shown.runs[shown.runs.length - 1].steps.length),
    };
    if (!keys[event.key]) return;
    event.preventDefault();
    keys[event.key]();
  });

  // The strip moves the window: a click centres it on the slot under the
  // pointer; the arrow keys move it by a window, Page keys by a tenth of
  // the table.
  function moveWindow(slot) {
    const run = currentRun();
    if (!run || run.size <= SMALL_TABLE) return;
    showWindowAround(run, slot);
    schedule();
  }
  strip.addEventListener("click", (event) => {
    const run = currentRun();
    if (!run) return;
    const box = strip.getBoundingClientRect();
    moveWindow(Math.floor(((event.clientX - box.left) / box.width) * run.size));
  });
  strip.addEventListener("keydown", (event) => {
    const run = currentRun();
    if (!run) return;
    const length = WINDOW_ROWS * columns();
    const centre = windowStart + length / 2;
    const moves = {
      ArrowLeft: centre - length, ArrowRight: centre + length,
      PageUp: centre - run.size / 10, PageDown: centre + run.size / 10,
      Home: 0, End: run.size - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    moveWindow(Math.max(0, Math.min(run.size - 1, Math.round(moves[event.key]))));
  });

  // A saved transcript, read as a stream so that giant listings pass by.
  openInput.addEventListener("change", async () => {
    const file = openInput.files[0];
    if (!file) return;
    const reader = new TranscriptReader();
    positionText.textContent = `Reading ${file.name}\u2026`;
    const stream = file.stream().getReader();
    for (;;) {
      const { done, value } = await stream.read();
      if (done) break;
      reader.feed(value);
    }
    shown = reader;
    moveTo(0, 0);
    announce(`Opened ${file.name}: ${reader.runs.length === 1 ? "1 run" : reader.runs.length + " runs"}, ` +
      `${reader.runs.reduce((sum, run) => sum + run.steps.length, 0)} stores.`);
    openInput.value = "";
  });

  const sizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      if (entry.target === tableBox) tableWidth = entry.contentRect.width;
      else stripWidth = entry.contentRect.width;
    }
    schedule();
  });
  sizes.observe(tableBox);
  sizes.observe(strip);

  // The page's three calls.
  window.linprobeView = {
    runStarted() {
      const wasShown = shown === live;
      live = new TranscriptReader();
      if (following || wasShown) goLive();
    },
    programOutput(bytes) {
      live.feed(bytes);
      if (shown === live && live.version !== drawnVersion) schedule();
    },
    runEnded(status) {
      const run = live.run;
      if (run) run.status = status;
      schedule();
    },
    drawings: () => drawings,
  };
  schedule();
})();
