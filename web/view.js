// SPDX-License-Identifier: MIT
// The picture of the table beside the terminal, drawn from the program's
// own narration as the transcript reader takes it in: every slot of a small
// table (a window of slots and an overview strip for a large one), the
// current store with its home slot, numbered candidates and landing slot,
// the only slots a word can reach when M and the step have a common
// divisor, the load factor and the runs of taken slots. Steps go back and
// forth through the stores of the live run or of a transcript opened from a
// file. On a narrow screen the terminal and the table take turns at the
// window, and a line under the terminal says what the latest store did.
//
// Takes from transcript.js its reader's mirror, the step and the abort's
// number.
// Gives page.js the calls through which the live run comes in (its reader,
// a mirror that the page keeps of the one in the run's Worker, then each
// change to it, the run's end, and the stores already on screen when
// Predict was turned on in the middle of a burst), useHash,
// through which the program's own hash is handed in, and letShowBy, through
// which the view tells the page how many live stores Predict lets show.
"use strict";
(function () {
  const { ReaderMirror, reachable, wordAt, readFile, openedSentence, loadFactorText, foldArithmetic, counted, STEP, PROBE_LIMIT } =
    require("./transcript.js");
  const { Predictor, NOWHERE } = require("./predict.js");
  const SMALL_TABLE = 300;   // slots drawn whole; above this, a window
  const WINDOW_ROWS = 6;
  const CANDIDATES_LISTED = 100; // candidate slots listed; the strip marks all
  // The collision counter counts the home slot's collision and then one a
  // candidate line, so the abort comes with the candidate line numbered one
  // below the counter's limit, before that candidate is tested.
  const LAST_CANDIDATE = PROBE_LIMIT - 1;
  const LIVE_INTERVAL = 100; // milliseconds between live drawings at the most
  // Columns a row, the most that fit: rows of ten keep a slot's row by
  // its tens, and halves of that a narrow one.
  const COLUMN_CHOICES = [20, 10, 5];

  const $ = (id) => document.getElementById(id);
  const page = document.querySelector("main");
  const view = $("view");
  const tableBox = $("view-table");
  const strip = $("view-strip");
  const ruler = $("view-ruler");
  const rulerWord = ruler.querySelector(".word");
  const backButton = $("view-back");
  const forwardButton = $("view-forward");
  const liveButton = $("view-live");
  const openInput = $("view-open");
  const positionText = $("view-position");
  const storeText = $("view-store");
  const abortText = $("view-abort");
  const candidateList = $("view-candidates");
  const candidateBox = candidateList.parentElement;
  const candidateMore = $("view-candidates-more");
  const loadBar = $("view-load");
  const loadText = $("view-load-text");
  const clusterText = $("view-clusters");
  const announcer = $("view-announce");
  const latestText = $("view-latest");
  const terminalButton = $("show-terminal");
  const tableButton = $("show-table");
  const openedText = $("view-opened");
  const cancelButton = $("view-cancel");
  const predictSwitch = $("view-predict");
  const predictBox = $("predict");
  const predictSlot = $("predict-slot");
  const predictAnswer = $("predict-answer");
  const predictNowhere = $("predict-nowhere");
  const predictSaid = $("predict-said");
  const predictScore = $("predict-score");
  const predictHow = $("predict-how");
  const predictNext = $("predict-next");
  const predictBack = $("predict-back");
  const foldBox = $("view-fold");
  const FOLD_GROUPS = 4; // groups of a word's bytes shown; the sum is of all
  const wide = window.matchMedia("(min-width: 62rem)");
  const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");

  // A word's bytes as they were: a leading byte-order mark is a character
  // of the word, to be shown, not a hint to the decoder.
  const decoder = new TextDecoder("utf-8", { fatal: false, ignoreBOM: true });

  // How the drawing is paced, what it last drew (so that each part is
  // drawn once for a scene), and the sizes the layout last reported (so
  // that drawing never forces a layout of the page, and of the terminal in
  // it).  Only the drawing changes these.
  const drawing = {
    frame: 0,
    waiting: 0,           // a timer for the next live drawing
    lastDrawn: -Infinity,
    lastLanding: -Infinity,
    drawnScene: null,     // the scene last drawn
    drawnTable: null,     // the table's part of it
    drawnLatest: undefined, // the step the line under the terminal tells of
    drawnLiveVersion: -1, // the live reader's version at the last drawing
    announced: "",
    theme: 0,             // counts changes of the colour scheme
    colours: new Map(),   // the strip's colours, read from the style sheet
    sizes: { table: tableBox.clientWidth, strip: 0, stripHeight: 0, cell: 0, chrome: 0, character: 0, gap: 0 },
  };

  // The program's own fold and hash, once the page has made them.
  const hashing = { hash: null, wanted: false, failed: false, idleWaiting: false };

  // What the view shows and where the learner has taken it: the one place
  // that holds it.  The keys and buttons change it through its methods,
  // and every change asks for a drawing; the drawing reads it into a scene.
  const control = {
    // The live run's reader (the page's mirror of the Worker's), which the
    // page keeps up to date and hands over as each run starts; until then,
    // one with nothing in it.
    live: new ReaderMirror(),
    shown: null,          // the reader on view: the live run's or a file's
    following: true,      // the view follows the live program
    runIndex: 0,
    count: 0,             // steps of the run shown as done
    windowStart: 0,       // first slot of the window on a large table
    aimAgain: false,      // the window is to be centred on the live store
    panel: "terminal",    // which of the two a narrow screen shows
    predict: new Predictor(),
    picked: null,         // the slot picked with the arrow keys for an answer
    focusNext: null,      // takes the focus once drawn: a button the drawing may enable
    toldNext: false,      // Predict has just been turned on: what to do next is said
    backToTyping: false,  // a live store has been answered: the next word is typed
    letShow: () => {},    // the page's: how many live stores may be on screen
    toldShow: Infinity,   // what it was last told

    // The run of the reader on view that the view is at, or null.
    run() {
      return this.shown.runs[this.runIndex] || null;
    },

    // The stores of a run that may be shown: in the live run with Predict
    // on, those asked.
    shownSteps(reader, run) {
      const p = this.predict;
      return p.on && reader === this.live && run === this.live.run ? Math.min(run.steps.length, p.answered)
        : run.steps.length;
    },

    moveTo(runIndex, count) {
      this.following = false;
      this.runIndex = runIndex;
      this.count = count;
      const run = this.shown.runs[runIndex];
      if (run && run.size > SMALL_TABLE) this.aimWindow(run);
      schedule();
    },

    back() {
      if (this.count > 0) this.moveTo(this.runIndex, this.count - 1);
      else if (this.runIndex > 0) this.moveTo(this.runIndex - 1, this.shown.runs[this.runIndex - 1].steps.length);
    },

    // One store on, or, with Predict on and the store not yet answered,
    // the question of it: true when it is to be asked.
    forward() {
      const run = this.run();
      if (!run || this.predict.question) return false;
      const last = this.shownSteps(this.shown, run);
      if (this.predict.on && this.count < last && !this.predict.answeredBefore(this.shown, this.runIndex, this.count))
        return true;
      if (this.count < last) this.moveTo(this.runIndex, this.count + 1);
      else if (this.runIndex < this.shown.runs.length - 1) this.moveTo(this.runIndex + 1, 0);
      return false;
    },

    toEnd() {
      const runs = this.shown.runs;
      if (runs.length > 0) this.moveTo(runs.length - 1, this.shownSteps(this.shown, runs[runs.length - 1]));
    },

    goLive() {
      this.following = true;
      this.shown = this.live;
      this.aimAgain = true;
      schedule();
    },

    // A file's reader takes the view, at its start.
    open(reader) {
      if (this.predict.question && !this.predict.question.live) this.predict.question = null;
      this.shown = reader;
      this.moveTo(0, 0);
    },

    // A store asked: the view stands at it, as the word finds the table,
    // and follows the live run when the store is the live run's.
    ask(reader, runIndex, index, live) {
      const question = this.predict.ask(reader, runIndex, index, live);
      this.following = live;
      this.shown = reader;
      this.runIndex = runIndex;
      this.count = index;
      this.picked = null;
      this.toldNext = false;
      this.backToTyping = false;
      if (question.run.size > SMALL_TABLE) this.aimWindow(question.run);
      schedule();
      return question;
    },

    // An answer to the store asked: once all of its answers are in, the
    // view goes back to the live run, or one store on in a transcript.
    answer(slot) {
      const question = this.predict.question;
      const { said, done } = this.predict.answer(slot);
      this.picked = null;
      if (!done) {
        // A large table's window moves to the home slot, where the candidates start.
        if (question.stage === "landing" && question.named.length === 0 && question.run.size > SMALL_TABLE)
          this.showWindowAround(question.run, question.step.home);
        schedule();
      } else if (question.live) {
        this.backToTyping = true;
        this.aimAgain = true;
        schedule();
      } else {
        this.moveTo(question.runIndex, question.index + 1);
        this.focusNext = forwardButton;
      }
      return { said, done, live: question.live };
    },

    // The slot typed in the answer's field, picked while it names one.
    pickTyped(text) {
      const question = this.predict.question;
      this.picked = question ? slotIn(question.run, text) : null;
      schedule();
    },

    // Tells the page how many stores of the live run may be on screen, when
    // that has changed: it holds the rest of the narration back.
    tellShown() {
      const stores = this.predict.storesShown(this.live);
      if (stores === this.toldShow) return;
      this.toldShow = stores;
      this.letShow(stores);
    },

    // A new live run, its reader from the page, which the view follows if
    // it showed the live run.
    runStarted(reader) {
      const wasShown = this.shown === this.live;
      this.live = reader;
      this.predict.runStarted();
      this.tellShown();
      if (this.following || wasShown) this.goLive();
      else schedule();
    },

    pick(slot) {
      this.picked = slot;
      const run = this.predict.question.run;
      if (run.size > SMALL_TABLE) {
        const [start, end] = drawnRange(run, columns());
        if (slot < start || slot >= end) this.showWindowAround(run, slot);
      }
      schedule();
    },

    // Predict on or off; a store that was asked is shown.
    switchPredict() {
      const p = this.predict;
      const asked = p.question;
      if (p.on) p.turnOff();
      else p.turnOn(this.live);
      this.picked = null;
      this.toldNext = p.on;
      this.backToTyping = false;
      if (asked) {
        if (asked.live) this.goLive();
        else this.moveTo(asked.runIndex, asked.index + 1);
      }
      // Off, everything held is shown at once.
      this.tellShown();
      schedule();
    },

    // Follows the live program, when the view does.
    catchUp() {
      if (!this.following) return;
      this.shown = this.live;
      this.runIndex = Math.max(0, this.live.runs.length - 1);
      const run = this.live.runs[this.runIndex] || null;
      const latest = run ? this.shownSteps(this.live, run) : 0;
      if (latest !== this.count || this.aimAgain) {
        this.count = latest;
        this.aimAgain = false;
        if (run && run.size > SMALL_TABLE) this.aimWindow(run);
      }
    },

    showWindowAround(run, slot) {
      const width = columns();
      const length = WINDOW_ROWS * width;
      const start = Math.floor(Math.max(0, slot - length / 2) / width) * width;
      this.windowStart = Math.max(0, Math.min(start, run.size - length + ((width - (run.size % width)) % width)));
    },

    // The window shows the store's home slot with its landing, where both
    // fit in it; else the landing (or, after an abort, the home slot).
    aimWindow(run) {
      const step = this.count > 0 ? run.steps[this.count - 1] : null;
      if (!step) return;
      const { home, landing } = step;
      const room = (WINDOW_ROWS - 1) * columns();
      const both = landing !== null && Math.abs(landing - home) < room;
      this.showWindowAround(run, both ? Math.floor((home + landing) / 2) : landing !== null ? landing : home);
    },

    // The strip moves the window over a large table.
    moveWindow(slot) {
      const run = this.run();
      if (!run || run.size === null || run.size <= SMALL_TABLE) return;
      this.showWindowAround(run, slot);
      schedule();
    },
  };
  control.shown = control.live;

  // ---- Words ---------------------------------------------------------------

  // Characters that would not show, or would act on the text around them:
  // control bytes, the zero-width space, the byte-order mark, the direction
  // marks, embeddings, overrides and isolates, and the line and paragraph
  // separators.
  const INVISIBLE = /[\u0000-\u001f\u007f-\u009f\u061c\u200b\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069\ufeff]/g;

  // Control bytes as the symbols for them, the rest by code point as the
  // terminal writes them.
  function shownAs(character) {
    const code = character.charCodeAt(0);
    if (code < 0x20) return String.fromCharCode(0x2400 + code);
    if (code === 0x7f) return "\u2421";
    return `<U+${code.toString(16).toUpperCase().padStart(4, "0")}>`;
  }

  // A word for the screen: its bytes decoded as UTF-8, in pieces, each
  // invisible character a visible piece of its own, and an ellipsis where
  // the reader kept only the word's start.
  function pieces(word) {
    const text = decoder.decode(word.bytes);
    const out = [];
    let from = 0;
    for (const found of text.matchAll(INVISIBLE)) {
      if (found.index > from) out.push({ text: text.slice(from, found.index), escaped: false });
      out.push({ text: shownAs(found[0]), escaped: true });
      from = found.index + 1;
    }
    if (from < text.length) out.push({ text: text.slice(from), escaped: false });
    if (word.length > word.bytes.length) out.push({ text: "\u2026", escaped: false });
    return out;
  }

  function display(word, parts = pieces(word)) {
    return parts.map((piece) => piece.text).join("");
  }

  // Text around a word keeps its order whatever the word's direction: in
  // an attribute, the word between the isolate marks; on the page, in a bdi.
  const isolated = (text) => `\u2068${text}\u2069`;

  function wordNode(word, parts = pieces(word)) {
    const node = document.createElement("bdi");
    for (const piece of parts) {
      if (!piece.escaped) {
        node.append(piece.text);
        continue;
      }
      const mark = document.createElement("span");
      mark.className = "escaped";
      mark.textContent = piece.text;
      node.append(mark);
    }
    return node;
  }

  function fullWord(word, parts) {
    const text = isolated(display(word, parts));
    return word.length > word.bytes.length ? `${text} (${word.length} bytes, cut)` : text;
  }

  // A sentence is a list of strings and words ({ word }), drawn into an
  // element or said as text.
  const sentenceText = (parts) => parts.map((part) => (typeof part === "string" ? part : display(part.word))).join("");
  // Predict's sentences name a word up to three times: a long one is cut
  // there to its first BRIEF_BYTES bytes (at a character's start), with
  // the ellipsis of a word cut.
  const BRIEF_BYTES = 40;
  function briefWord(word) {
    if (word.bytes.length <= BRIEF_BYTES) return word;
    let end = BRIEF_BYTES;
    while (end > 0 && (word.bytes[end] & 0xc0) === 0x80) end--;
    return { ...word, bytes: word.bytes.subarray(0, end) };
  }
  const briefly = (parts) => parts.map((part) => (typeof part === "string" ? part : { word: briefWord(part.word) }));

  function drawSentence(element, parts) {
    element.replaceChildren(...parts.map((part) => (typeof part === "string" ? part : wordNode(part.word))));
  }

  // ---- Sizes ---------------------------------------------------------------

  function columns() {
    const { table, cell, gap } = drawing.sizes;
    const fitting = COLUMN_CHOICES.find((count) => cell > 0 && count * cell + (count - 1) * gap <= table);
    return fitting || COLUMN_CHOICES[COLUMN_CHOICES.length - 1];
  }

  // How many characters of a word fit in a cell.
  function cellCharacters(width) {
    const { table, chrome, character, gap } = drawing.sizes;
    if (character === 0) return Infinity;
    return Math.floor(((table - (width - 1) * gap) / width - chrome) / character);
  }

  // ---- What is shown -------------------------------------------------------

  // The slots drawn: all of a small table, a window of a large one.
  function drawnRange(run, width) {
    if (run.size <= SMALL_TABLE) return [0, run.size];
    const length = WINDOW_ROWS * width;
    const start = Math.max(0, Math.min(control.windowStart, run.size - length));
    return [start, Math.min(run.size, start + length)];
  }

  // What the view is to show, read from the controller once a drawing:
  // the reader on view and its version, the run, its current step and how
  // many steps are done, the slots drawn, the question asked and the
  // verdict on the answers, and what the look depends on (the theme, the
  // sizes, the hash).  Each part is a value or an object compared by its
  // identity, so a scene is the same as another when its parts are; the
  // table's own part is a scene of its own, drawn only when it changes.
  function scene() {
    const reader = control.shown;
    const run = control.run();
    const count = control.count;
    const width = columns();
    const sized = run !== null && run.size !== null;
    const [start, end] = sized ? drawnRange(run, width) : [0, 0];
    // While a store is asked, the table stands as the word finds it.
    const question = control.predict.question;
    const step = sized && count > 0 && !question ? run.steps[count - 1] : null;
    const before = sized && count > 0 ? run.steps[count - 1] : null;
    const verdict = sized ? control.predict.verdictOf(reader, control.runIndex, count) : null;
    const picked = question ? control.picked : null;
    const asked = question ? `${question.stage} ${question.named.join(" ")}` : null;
    const table = sized ? { run, count, start, end, columns: width, width: drawing.sizes.table, question, asked, picked, verdict }
      : null;
    return { reader, version: reader.version, following: control.following, runIndex: control.runIndex, run, sized,
      count, step, before, question, asked, picked, verdict, start, end, columns: width, table,
      predicting: control.predict.on, theme: drawing.theme, strip: drawing.sizes.strip,
      stripHeight: drawing.sizes.stripHeight, hash: hashing.hash };
  }

  // Parts compared one by one; a missing scene is like no other.
  function sameParts(a, b) {
    return a !== null && b !== null && Object.keys(b).every((name) => a[name] === b[name]);
  }

  const sameScene = (a, b) => sameParts({ ...a, table: null }, { ...b, table: null }) &&
    (a.table === b.table || sameParts(a.table, b.table));

  // ---- The table -----------------------------------------------------------

  // The step's marks on each slot: home, candidate numbers, landing.
  // While a store is asked: the home slot once it has been answered, and
  // the candidates the learner has named.  Once it is shown: the answers.
  function marksOf({ step, question, verdict }) {
    const marks = new Map();
    const mark = (slot) => {
      if (!marks.has(slot)) marks.set(slot, { home: false, numbers: [], landing: false, guesses: [] });
      return marks.get(slot);
    };
    if (question) {
      if (question.stage === "landing") mark(question.step.home).home = true;
      question.named.forEach((slot, at) => mark(slot).numbers.push(at + 1));
      return marks;
    }
    if (!step) return marks;
    mark(step.home).home = true;
    step.candidates.forEach((slot, at) => mark(slot).numbers.push(at + 1));
    if (step.landing !== null) mark(step.landing).landing = true;
    if (verdict) {
      mark(verdict.home).guesses.push({ what: "home slot", right: verdict.homeRight });
      if (verdict.landing !== null && verdict.landing !== NOWHERE)
        mark(verdict.landing).guesses.push({ what: "landing", right: verdict.landingRight });
    }
    return marks;
  }

  function numbersText(numbers) {
    if (numbers.length === 1) return String(numbers[0]);
    if (numbers.length === 2) return numbers.join(", ");
    return `${numbers[0]}, ${numbers[1]} \u2026 ${numbers[numbers.length - 1]} (${numbers.length}\u00d7)`;
  }

  function greatestCommonDivisor(a, b) {
    return b === 0 ? a : greatestCommonDivisor(b, a % b);
  }

  // Some slots are out of a word's reach when M and the step share a divisor.
  const reachIsLimited = (size) => greatestCommonDivisor(STEP, size) > 1;

  // One slot: its index, its word or nothing, and the marks of the store.
  function slotCell(shown, marks, slot) {
    const { run, step, count, question } = shown;
    const cell = document.createElement("div");
    cell.setAttribute("role", "cell");
    cell.className = "slot";
    cell.dataset.slot = slot;
    const word = wordAt(run, slot, count);
    const parts = word ? pieces(word) : [];
    cell.setAttribute("aria-label", `slot ${slot}: ${word ? display(word, parts) : "free"}`);
    const top = document.createElement("span");
    top.className = "top";
    const index = document.createElement("span");
    index.className = "index";
    index.textContent = slot;
    top.append(index);
    const text = document.createElement("span");
    text.className = "word";
    if (word) text.append(wordNode(word, parts));
    cell.append(top, text);
    if (word) {
      cell.classList.add("taken");
      cell.title = `slot ${slot}: ${fullWord(word, parts)}`;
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
      for (const guess of mark.guesses) {
        badge(`guess ${guess.right ? "right" : "wrong"}`, guess.right ? "you \u2713" : "you \u2717");
        notes.push(`your ${guess.what}, ${guess.right ? "right" : "wrong"}`);
      }
      top.append(badges);
    }
    if (question && slot === shown.picked) {
      cell.classList.add("picked");
      notes.push("picked");
    }
    if (step && reachIsLimited(run.size) && reachable(run.size, step.home, slot)) {
      cell.classList.add("reachable");
      notes.push("reachable");
    }
    if (notes.length > 0) cell.setAttribute("aria-description", notes.join(", "));
    return cell;
  }

  // A drawing for the same table is left as it is, so that a load factor
  // line does not cut the landing's animation short.
  function drawTable(shown) {
    const { run, start, end, columns: width } = shown;
    if (sameParts(drawing.drawnTable, shown.table)) return false;
    drawing.drawnTable = shown.table;
    const marks = marksOf(shown);
    const rows = [];
    for (let rowStart = start - (start % width); rowStart < end; rowStart += width) {
      const row = document.createElement("div");
      row.setAttribute("role", "row");
      for (let slot = Math.max(rowStart, start); slot < Math.min(rowStart + width, end); slot++)
        row.append(slotCell(shown, marks, slot));
      rows.push(row);
    }
    tableBox.style.setProperty("--columns", width);
    // A cell that had the focus is drawn anew: the focus stays in the table.
    const focusedSlot = tableBox.contains(document.activeElement) ? document.activeElement.dataset.slot : undefined;
    tableBox.replaceChildren(...rows);
    // A word cut by the cell's width is reachable by Tab, and focus shows it whole.
    const fits = cellCharacters(width);
    for (const text of tableBox.querySelectorAll(".taken .word"))
      if (Array.from(text.textContent).length > fits) text.parentElement.tabIndex = 0;
    if (focusedSlot !== undefined) {
      const cell = tableBox.querySelector(`[data-slot="${focusedSlot}"]`);
      (cell && cell.tabIndex === 0 ? cell : tableBox).focus();
    }
    const whole = run.size <= SMALL_TABLE;
    tableBox.setAttribute("aria-label", whole ? `Hash table of ${counted(run.size, "slot")}`
      : `Hash table of ${counted(run.size, "slot")}, slots ${start} to ${end - 1} shown`);
    return true;
  }

  // The strip's colours from the style sheet, read again when the theme changes.
  function stripColour(name) {
    if (!drawing.colours.has(name)) drawing.colours.set(name, getComputedStyle(strip).getPropertyValue(name).trim());
    return drawing.colours.get(name);
  }

  // The overview strip: each pixel a range of slots, darker the fuller;
  // any slot taken makes a range visible at all. Triangles mark the home
  // slot (above) and the landing slot (below), ticks the candidates.
  function drawStrip(shown) {
    const { run, step, count, start, end } = shown;
    const large = run.size > SMALL_TABLE;
    strip.hidden = !large;
    if (!large) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.floor(drawing.sizes.strip * ratio));
    const height = Math.max(1, Math.floor(drawing.sizes.stripHeight * ratio));
    if (strip.width !== width || strip.height !== height) {
      strip.width = width;
      strip.height = height;
    }
    const context = strip.getContext("2d");
    context.fillStyle = stripColour("--strip-free");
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
      context.fillStyle = stripColour("--strip-taken");
      context.fillRect(pixel, top, 1, band);
    }
    context.globalAlpha = 1;
    context.strokeStyle = stripColour("--strip-window");
    context.lineWidth = Math.max(1, ratio);
    const left = pixelOf(start);
    context.strokeRect(left + 0.5, top - 2, Math.max(3, pixelOf(end - 1) - left + 1), band + 4);
    strip.setAttribute("aria-valuemax", run.size - 1);
    strip.setAttribute("aria-valuenow", start);
    strip.setAttribute("aria-valuetext", `slots ${start} to ${end - 1} of ${run.size}`);
    if (!step) return;
    context.fillStyle = stripColour("--strip-mark");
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

  // ---- The sentences -------------------------------------------------------

  // The store in one sentence; an abort in the program's own words.
  function storeSentence(step) {
    const start = [{ word: step.word }, ` hashed to ${step.home}`];
    if (step.kind === "abort")
      return [...start, ", collided with ", { word: step.collidedWith },
        `, and was not saved: the program aborted after ${PROBE_LIMIT} collisions.`];
    if (step.candidates.length === 0) return [...start, " and was stored in its home slot."];
    return [...start, ", collided with ", { word: step.collidedWith },
      `, and was stored in slot ${step.landing} after ${counted(step.candidates.length, "candidate")}.`];
  }

  // Why the abort came, in one sentence. A word's candidates step through
  // the slots whose index leaves the home slot's remainder when divided by
  // the greatest common divisor of M and the step.
  function abortSentence(run, step) {
    const shared = greatestCommonDivisor(STEP, run.size);
    if (shared > 1) {
      const reach = run.size / shared;
      const why = [`Since M = ${run.size} and the step, ${STEP}, are both multiples of ${shared}, `, { word: step.word },
        ` can reach only the ${counted(reach, "slot")} whose index leaves remainder ${step.home % shared} when divided by ${shared}`];
      if (step.freeReachable === 0) return [...why, ", and no reachable slot was free."];
      return [...why, `; none of those that were free came up before the program aborted after ${PROBE_LIMIT} collisions.`];
    }
    if (step.stats.taken === run.size) return ["The table is full, so no slot was free for ", { word: step.word }, "."];
    return ["No free slot came up among the candidates of ", { word: step.word },
      ` before the program aborted after ${PROBE_LIMIT} collisions.`];
  }

  // ---- The figures ---------------------------------------------------------

  // The candidates in order, one item a slot with the numbers that hit it;
  // the numbers are the candidates', and the list has none of its own.
  function drawCandidates(shown) {
    const { run, step, count } = shown;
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
      const untested = step.kind === "abort" && numbers.length === 1 && numbers[0] === LAST_CANDIDATE;
      const what = slot === step.landing ? ["free: stored here"]
        : untested ? [`not tested: the program aborted after ${PROBE_LIMIT} collisions`]
          : occupant ? ["taken by ", { word: occupant }] : ["free"];
      drawSentence(item, [`${numbers.length === 1 ? "candidate" : "candidates"} ${numbersText(numbers)}: slot ${slot}, `, ...what]);
      if (slot === step.landing) item.className = "landing";
      items.push(item);
    }
    candidateList.replaceChildren(...items);
    candidateBox.hidden = items.length === 0;
    const more = groups.size - CANDIDATES_LISTED;
    candidateMore.textContent = more > 0 ? `and ${counted(more, "more candidate slot", "more candidate slots")}, marked on the strip` : "";
  }

  function drawFigures({ run, before: step }) {
    const stats = step ? step.stats : { taken: 0, runs: 0, longest: 0, candidates: 0, words: 0 };
    loadBar.value = stats.taken / run.size;
    const factor = step && step.loadFactor !== null ? step.loadFactor : loadFactorText(stats.taken, run.size);
    loadText.textContent = `${factor} (${stats.taken} of ${counted(run.size, "slot")} taken)`;
    // A mean over no words is no figure at all.
    clusterText.textContent = stats.words === 0 ? "No word has come yet: no slot is taken, and no candidate tried."
      : `Runs of taken slots: ${stats.runs}; longest run: ${stats.longest}; ` +
        `mean candidates per word: ${(stats.candidates / stats.words).toFixed(2)}.`;
  }

  function drawPosition({ run, count, question }) {
    const runs = control.shown.runs.length;
    const where = runs > 1 ? `Run ${control.runIndex + 1} of ${runs}, ` : "";
    const steps = run ? control.shownSteps(control.shown, run) : 0;
    const source = control.shown === control.live ? (control.following ? "live" : "the live run")
      : control.shown.runs.some((run) => run.cut) ? "opened transcript, cut: stores after its end were left out"
        : "opened transcript";
    positionText.textContent = question ? `${where}store ${count + 1}, to predict (${source})`
      : `${where}store ${count} of ${steps} (${source})`;
    // A store asked is answered first.
    backButton.disabled = Boolean(question) || (control.runIndex === 0 && count === 0);
    forwardButton.disabled = Boolean(question) || !run || (count >= steps && control.runIndex >= runs - 1);
    liveButton.disabled = Boolean(question);
    openInput.disabled = Boolean(question);
    liveButton.setAttribute("aria-pressed", String(control.following));
  }

  // The line under the terminal: the live run's latest store, whatever the
  // view shows, for a narrow screen where the listing pushes it out of sight.
  function drawLatest() {
    const run = control.live.run;
    const shown = run ? control.shownSteps(control.live, run) : 0;
    const step = shown > 0 ? run.steps[shown - 1] : null;
    if (step === drawing.drawnLatest) return;
    drawing.drawnLatest = step;
    if (step) drawSentence(latestText, storeSentence(step));
    else latestText.replaceChildren();
  }

  function drawEmpty() {
    tableBox.replaceChildren();
    drawing.drawnTable = null;
    tableBox.setAttribute("aria-label", "Hash table, no size yet");
    storeText.textContent = "The table appears once the program has its size.";
    abortText.textContent = "";
    strip.hidden = true;
    candidateList.replaceChildren();
    candidateBox.hidden = true;
    candidateMore.textContent = "";
    predictBox.hidden = true;
    foldBox.hidden = true;
  }

  // Live, while stores pour in, a landing is not animated: only one that
  // comes after a pause, or a step the learner took.
  function animateLanding() {
    const now = performance.now();
    const landing = tableBox.querySelector(".landing");
    if (landing && !reducedMotion.matches && (!control.following || now - drawing.lastLanding > 500)) landing.classList.add("arrived");
    drawing.lastLanding = now;
  }

  function drawView(shown) {
    drawPosition(shown);
    drawScore();
    drawVerdict(shown);
    view.classList.toggle("empty", !shown.sized);
    view.classList.toggle("asking", Boolean(shown.question));
    if (!shown.sized) return drawEmpty();
    const { run, step, question } = shown;
    const redrawn = drawTable(shown);
    drawStrip(shown);
    drawCandidates(shown);
    drawFigures(shown);
    drawQuestion(shown);
    drawFold(shown);
    if (question) drawSentence(storeText, briefly(control.predict.asking()));
    else drawSentence(storeText, step ? storeSentence(step) : [`An empty table of ${counted(run.size, "slot")}.`]);
    if (step && step.kind === "abort") drawSentence(abortText, abortSentence(run, step));
    else abortText.replaceChildren();
    // The verdict on the answers comes first, then the store it was about.
    const verdict = shown.verdict ? sentenceText(briefly(shown.verdict.said)) + " " : "";
    if (question) announce(storeText.textContent);
    else if (step) announce(verdict + (step.kind === "abort" ? `${storeText.textContent} ${abortText.textContent}` : storeText.textContent));
    if (redrawn && step) animateLanding();
  }

  function draw() {
    drawing.frame = 0;
    drawing.lastDrawn = performance.now();
    drawing.drawnLiveVersion = control.live.version;
    askLive();
    control.catchUp();
    drawLatest();
    drawNext();
    const shown = scene();
    // Nothing new to show (the live run wrote while a file is on view, say).
    if (drawing.drawnScene === null || !sameScene(drawing.drawnScene, shown)) {
      drawing.drawnScene = shown;
      drawView(shown);
    }
    settleFocus();
  }

  // An answer hands the focus on to what the next key is for: Forward,
  // once the drawing has enabled it, or the table, where the arrow keys
  // step too, when there is nothing more to step to.
  function settleFocus() {
    const next = control.focusNext;
    if (!next) return;
    control.focusNext = null;
    (next.disabled ? tableBox : next).focus();
  }

  function announce(sentence) {
    if (sentence === drawing.announced) return;
    drawing.announced = sentence;
    announcer.textContent = sentence;
  }

  // At most one drawing a frame, however fast the program writes; and
  // while it writes, live, no more than one every LIVE_INTERVAL, which
  // is as fast as anyone follows, so that the drawing leaves the page's
  // time to the terminal. The last store is always drawn.
  function schedule() {
    if (drawing.frame || drawing.waiting) return;
    const wait = control.following ? drawing.lastDrawn + LIVE_INTERVAL - performance.now() : 0;
    if (wait <= 0) {
      drawing.frame = requestAnimationFrame(draw);
      return;
    }
    drawing.waiting = setTimeout(() => {
      drawing.waiting = 0;
      schedule();
    }, wait);
  }

  // ---- Moving --------------------------------------------------------------

  // Forward, or the question of the store it would show.
  function forward() {
    if (control.forward()) ask(control.shown, control.runIndex, control.count, false);
  }

  backButton.addEventListener("click", () => control.back());
  forwardButton.addEventListener("click", forward);
  liveButton.addEventListener("click", () => control.goLive());
  view.addEventListener("keydown", (event) => {
    if (event.target === strip || event.target === openInput || event.altKey || event.ctrlKey || event.metaKey) return;
    if (control.predict.question) return answerKey(event);
    const keys = { ArrowLeft: () => control.back(), ArrowRight: forward, Home: () => control.moveTo(0, 0),
      End: () => control.toEnd() };
    if (!keys[event.key]) return;
    event.preventDefault();
    keys[event.key]();
  });

  // The strip moves the window: a click centres it on the slot under the
  // pointer; the arrow keys move it by a window, Page keys by a tenth of
  // the table.
  strip.addEventListener("click", (event) => {
    const run = control.run();
    if (!run) return;
    const box = strip.getBoundingClientRect();
    control.moveWindow(Math.floor(((event.clientX - box.left) / box.width) * run.size));
  });
  strip.addEventListener("keydown", (event) => {
    const run = control.run();
    if (!run) return;
    const length = WINDOW_ROWS * columns();
    const centre = control.windowStart + length / 2;
    const moves = {
      ArrowLeft: centre - length, ArrowRight: centre + length,
      PageUp: centre - run.size / 10, PageDown: centre + run.size / 10,
      Home: 0, End: run.size - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    control.moveWindow(Math.max(0, Math.min(run.size - 1, Math.round(moves[event.key]))));
  });

  // A transcript from a file, read in slices that leave the page its
  // turns, with its progress shown and a button that cancels it, and
  // checked line by line with the program's own hash (from the page).
  let programHash = null; // from the page: gives a promise of the hash
  let opening = null;
  cancelButton.addEventListener("click", () => opening && opening.abort());
  openInput.addEventListener("change", async () => {
    const file = openInput.files[0];
    if (!file) return;
    if (opening) opening.abort();
    const controller = new AbortController();
    opening = controller;
    cancelButton.hidden = false;
    openedText.textContent = `Reading ${file.name}\u2026`;
    const hash = programHash ? await programHash() : null;
    const { reader, converted, cancelled } = await readFile(file, {
      hash,
      signal: controller.signal,
      onProgress: (done, total) => {
        if (opening === controller)
          openedText.textContent = `Reading ${file.name}: ${Math.min(100, Math.floor((100 * done) / total))} %`;
      },
    });
    if (opening !== controller) return;
    opening = null;
    cancelButton.hidden = true;
    if (cancelled) {
      openedText.textContent = `Reading ${file.name} was cancelled; the view shows what it showed before.`;
      return;
    }
    control.open(reader);
    openedText.textContent = openedSentence(file.name, reader, converted);
    announce(openedText.textContent);
  });

  // ---- Predict -------------------------------------------------------------
  //
  // With Predict on, a store is asked before it is shown: the live run's
  // next store as soon as the program has narrated it (the page holds the
  // narration back until then), and in any run the store that Forward
  // would show.

  function drawQuestion({ run, question }) {
    predictBox.hidden = !question;
    if (!question) return;
    predictSlot.max = run.size - 1;
    predictNowhere.hidden = question.stage !== "landing";
    predictHow.textContent = question.stage === "home"
      ? "Click the slot, type its number, or pick it with the arrow keys in the table and press Enter."
      : "Click the slot where it will be stored, type its number, or pick it with the arrow keys and press Enter. " +
        "On the way there you may click each taken candidate in turn, to follow the walk; Nowhere if no slot will take it.";
  }

  // The score of the run on view.
  function drawScore() {
    const text = control.predict.on ? control.predict.scoreText(control.shown, control.runIndex) : null;
    predictScore.textContent = text || "";
  }

  // What was said of the answers to the store shown; while a store is
  // asked, what was said of the answer before.
  function drawVerdict({ question, verdict }) {
    if (question) return;
    drawSentence(predictSaid, control.predict.on && verdict ? briefly(verdict.said) : []);
  }

  // Bytes in hexadecimal, a byte from 0x80 up with the negative number
  // that the fold counts it as.
  const hexByte = (byte) => byte.toString(16).toUpperCase().padStart(2, "0") + (byte >= 0x80 ? ` (${byte - 256})` : "");
  const hexWord = (value) => "0x" + value.toString(16).toUpperCase().padStart(8, "0");

  // How the store's word folds into its home slot, by the program's own
  // fold and hash.
  function drawFold({ run, step }) {
    foldBox.hidden = !step;
    if (!step) return;
    if (!hashing.hash) {
      wantHash();
      foldBox.textContent = hashing.failed ? "The fold's arithmetic cannot be shown: the page could not make the program's hash."
        : "The fold's arithmetic appears once the page has loaded the program's hash.";
      return;
    }
    const shown = foldArithmetic(step.word, run.size, hashing.hash, FOLD_GROUPS);
    if (shown === null) {
      foldBox.textContent = "The fold of this word is not shown: it came before the page had loaded the program's hash.";
      return;
    }
    // One group a piece, kept whole on its line: its bytes, the number
    // they make, and what it adds.
    const groups = shown.groups.map((group) => {
      const piece = document.createElement("span");
      piece.className = "fold-group";
      piece.textContent = `${group.bytes.map(hexByte).join(" ")} \u2192 ${hexWord(group.value)} = ${group.value}`;
      return piece;
    });
    const joined = groups.flatMap((piece, at) => (at === 0 ? [piece] : [", ", piece]));
    const more = shown.leftOut > 0 ? `, and ${shown.leftOut} more ${shown.leftOut === 1 ? "group" : "groups"} left out` : "";
    const sum = shown.groups.length > 1 || shown.leftOut > 0 ? `; sum modulo 2^32: ${shown.sum} (${hexWord(shown.sum)})` : "";
    foldBox.replaceChildren("Fold: ", ...joined,
      `${more}${sum}; ${shown.sum} mod ${run.size} = ${shown.home}.`);
  }

  // The program's hash, made by the page once the first run has started
  // and the page is idle (not while it starts up, nor while a run pours
  // out): the live reader folds its words with it from then on.
  function whenIdle(call) {
    if (hashing.idleWaiting) return;
    hashing.idleWaiting = true;
    if (window.requestIdleCallback) window.requestIdleCallback(call, { timeout: 2000 });
    else setTimeout(call, 250);
  }

  function wantHash() {
    if (hashing.wanted || !programHash) return;
    hashing.wanted = true;
    programHash().then((hash) => {
      hashing.hash = hash;
      schedule();
    }, () => {
      hashing.failed = true;
      drawing.theme++; // drawn again, to say so
      schedule();
    });
  }

  function ask(reader, runIndex, index, live) {
    control.ask(reader, runIndex, index, live);
    predictSlot.value = "";
    predictSaid.replaceChildren();
    if (!wide.matches && control.panel !== "table") showPanel("table");
    // The answer takes the keys, from the terminal too: it shows nothing more until then.
    predictBox.hidden = false;
    predictSlot.focus();
  }

  // The live run's next store not yet shown, once the program has narrated it.
  const liveStoreReady = () => {
    const run = control.live.run;
    return run !== null && run.steps.length > control.predict.storesShown(control.live);
  };

  function askLive() {
    const p = control.predict;
    if (!liveStoreReady() || (p.question && p.question.live)) return;
    ask(control.live, control.live.runs.length - 1, p.answered, true);
  }

  function answerWith(slot) {
    if (!control.predict.question) return;
    const { said, done, live } = control.answer(slot);
    drawSentence(predictSaid, briefly(said));
    announcer.textContent = sentenceText(briefly(said)) + (done ? "" : " " + sentenceText(briefly(control.predict.asking() || [])));
    drawing.announced = announcer.textContent;
    predictSlot.value = "";
    if (done && live) {
      control.tellShown();
      // Straight back to typing, unless another store of the line is asked.
      if (!liveStoreReady()) {
        const typing = document.querySelector("#terminal textarea");
        if (wide.matches && typing) typing.focus();
        else terminalButton.focus();
      }
    }
  }

  // What to do next, while it is not plain from the question: just after
  // Predict is turned on, and, where the table has taken the terminal's
  // place, after the answers to a live store.
  function drawNext() {
    const next = control.toldNext ? nextSentence() : "";
    if (predictNext.textContent !== next) predictNext.textContent = next;
    const run = control.live.run;
    predictBack.hidden = !(control.backToTyping && control.predict.on && run && run.status === null);
  }

  function nextSentence() {
    if (control.shown !== control.live)
      return "Predict is on: Forward asks where the transcript's next word goes before it shows its store.";
    const run = control.live.run;
    const asks = "the table asks where it goes before the terminal shows its store.";
    if (run && run.status !== null)
      return `Predict is on: Enter in the terminal starts a new run; give its size, then type a word, and ${asks}`;
    if (!run || run.size === null) return `Predict is on: give the table's size, then type a word, and ${asks}`;
    return `Predict is on: type a word in the terminal, and ${asks}`;
  }

  // The slot a text names in a run, or null.
  function slotIn(run, text) {
    const slot = /^[0-9]+$/.test(text.trim()) ? Number(text) : NaN;
    return slot < run.size ? slot : null;
  }

  // The slot typed, or why it is none.
  function typedSlot() {
    const run = control.predict.question.run;
    const slot = slotIn(run, predictSlot.value);
    if (slot !== null) return slot;
    drawSentence(predictSaid, [`Give a slot from 0 to ${run.size - 1}.`]);
    announcer.textContent = predictSaid.textContent;
    return null;
  }

  // Keys while a store is asked: in the table the arrows pick a slot and
  // Enter answers with it; in the field Enter answers with the number.
  function answerKey(event) {
    const run = control.predict.question.run;
    if (event.target === predictSlot) {
      if (event.key !== "Enter") return;
      event.preventDefault();
      const slot = typedSlot();
      if (slot !== null) answerWith(slot);
      return;
    }
    if (event.target !== tableBox && !tableBox.contains(event.target)) return;
    const width = columns();
    const from = control.picked === null ? (control.predict.question.stage === "landing" ? control.predict.question.step.home : 0)
      : control.picked;
    // Probing wraps from the last slot to the first, and so do the arrows.
    const moves = { ArrowLeft: from - 1, ArrowRight: from + 1, ArrowUp: from - width, ArrowDown: from + width,
      Home: 0, End: run.size - 1 };
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      if (control.picked !== null) answerWith(control.picked);
      return;
    }
    if (!(event.key in moves)) return;
    event.preventDefault();
    // Nothing picked yet, an arrow picks where the walk starts.
    const first = control.picked === null && event.key.startsWith("Arrow");
    pick(first ? from : (moves[event.key] % run.size + run.size) % run.size);
  }

  function pick(slot) {
    predictSlot.value = String(slot);
    announcer.textContent = `slot ${slot} picked`;
    control.pick(slot);
  }

  tableBox.addEventListener("click", (event) => {
    const cell = event.target.closest(".slot");
    if (!control.predict.question || !cell) return;
    answerWith(Number(cell.dataset.slot));
  });
  predictAnswer.addEventListener("click", () => {
    const slot = typedSlot();
    if (slot !== null) answerWith(slot);
  });
  predictNowhere.addEventListener("click", () => answerWith(NOWHERE));
  predictSlot.addEventListener("input", () => {
    control.pickTyped(predictSlot.value);
  });

  predictSwitch.addEventListener("click", () => {
    control.switchPredict();
    predictSwitch.setAttribute("aria-checked", String(control.predict.on));
  });

  // ---- The narrow screen's switch ------------------------------------------

  function showPanel(panel) {
    control.panel = panel;
    page.dataset.panel = panel;
    terminalButton.setAttribute("aria-pressed", String(panel === "terminal"));
    tableButton.setAttribute("aria-pressed", String(panel === "table"));
    schedule();
  }
  terminalButton.addEventListener("click", () => {
    showPanel("terminal");
    // Straight back to typing: the terminal takes its keys in its text area.
    const typing = document.querySelector("#terminal textarea");
    if (typing) typing.focus();
  });
  tableButton.addEventListener("click", () => showPanel("table"));

  // ---- Sizes and colours from the style --------------------------------------

  // The ruler is a hidden cell that holds the fewest characters of a word
  // a cell should show, and the widest mark: its width is a column's least.
  function measureRuler(width) {
    const style = getComputedStyle(ruler);
    const chrome = ["paddingLeft", "paddingRight", "borderLeftWidth", "borderRightWidth"]
      .reduce((sum, name) => sum + parseFloat(style[name]), 0);
    drawing.sizes.cell = width;
    drawing.sizes.chrome = chrome;
    drawing.sizes.gap = parseFloat(getComputedStyle(tableBox).columnGap) || 0;
  }

  const sizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      if (entry.target === tableBox) drawing.sizes.table = entry.contentRect.width;
      else if (entry.target === strip) {
        drawing.sizes.strip = entry.contentRect.width;
        drawing.sizes.stripHeight = entry.contentRect.height;
      }
      else if (entry.target === ruler) measureRuler(entry.borderBoxSize[0].inlineSize);
      else drawing.sizes.character = entry.contentRect.width / Array.from(rulerWord.textContent).length;
    }
    schedule();
  });
  for (const element of [tableBox, strip, ruler, rulerWord]) sizes.observe(element);

  window.matchMedia("(prefers-color-scheme: light)").addEventListener("change", () => {
    drawing.colours.clear();
    drawing.theme++;
    schedule();
  });

  // The step in the page's own words about the rule.
  for (const place of document.querySelectorAll(".probe-step")) place.textContent = STEP;

  // The page's three calls, the program's hash from the page, and the
  // page's hold on the narration.
  module.exports = {
    runStarted(reader) {
      drawing.drawnLatest = undefined;
      control.runStarted(reader);
    },
    // The live run's reader has just changed.
    programOutput() {
      // A run past what the view keeps, or off the rules, can no longer be followed.
      control.tellShown();
      if (!hashing.wanted) whenIdle(wantHash);
      if (control.live.version !== drawing.drawnLiveVersion) schedule();
    },
    runEnded(status) {
      const run = control.live.run;
      if (run) run.status = status;
      // What the run said is all on screen now: a store asked is shown.
      control.predict.liveRunEnded(run ? run.steps.length : 0);
      control.tellShown();
      schedule();
    },
    // Predict, turned on while a burst went out, asks from store stores on.
    storesOnScreen(stores) {
      if (!control.predict.onScreen(stores)) return;
      control.picked = null;
      control.tellShown();
      schedule();
    },
    useHash(hash) {
      programHash = hash;
    },
    // The page's letShow(stores), called whenever the number of the live
    // run's stores that may be on screen changes (Infinity: all of them).
    letShowBy(letShow) {
      control.letShow = letShow;
      control.toldShow = Infinity;
    },
  };
  schedule();
})();
