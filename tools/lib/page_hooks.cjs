// SPDX-License-Identifier: MIT
// What the page's tests, benchmark and screenshots read and set in the page
// they drive, and the page that learners load has none of: before the page
// loads, beforeLoad(page) gives it window.linprobeTesting, which the page
// calls once with its inside (a few of its functions and its terminal) and
// which gives back the page's watcher and sets up window.linprobePage.
// Without it the page watches nothing and copies nothing for anyone.
//
// The hooks run in the page: install() is handed to the browser as source,
// so it uses nothing from this file.
"use strict";

function install() {
  window.linprobeTesting = (inside) => {
    const TAIL = 4096; // bytes of the transcript kept for the tests' waits
    const encoder = new TextEncoder();
    let liveInstances = 0; // the program's instances on the page's own thread
    const instances = new FinalizationRegistry(() => liveInstances--);
    let memories = [];
    const workers = new Set(); // the Workers not yet ended
    let workersStarted = 0;
    let promptShownAt = null; // when the first prompt was on screen
    const grown = new WeakMap(); // transcript -> its length and its last pieces
    let shownWrites = null; // what the terminal was handed, when recorded
    let handedBytes = 0;
    let reveals = null; // the feed's turns of the scrollbar's reveal, when watched
    const { term } = inside;
    const screenScrollbar = () => document.querySelector("#terminal .xterm-scrollable-element > .scrollbar.vertical");

    const watch = {
      made(program) {
        liveInstances++;
        instances.register(program, null);
        memories.push(new WeakRef(program));
      },
      // Each run's Worker is asked to post the output's last bytes with
      // its length, which a learner's page never asks for.
      worker(worker, started) {
        if (started) {
          workers.add(worker);
          workersStarted++;
          worker.postMessage({ kind: "copy" });
        } else workers.delete(worker);
      },
      // The transcript's length, and its last bytes, kept as copies of the
      // pieces that brought them: the page's own, or the last of the
      // output that the run's Worker posted.
      grew(t, length, bytes) {
        const g = grown.get(t) || { length: 0, pieces: [], kept: 0 };
        grown.set(t, g);
        g.length += length;
        if (!bytes) return;
        const kept = bytes.slice(Math.max(0, bytes.length - TAIL));
        g.pieces.push(kept);
        g.kept += kept.length;
        while (g.kept - g.pieces[0].length >= TAIL) g.kept -= g.pieces.shift().length;
      },
      reading() {
        if (promptShownAt === null) inside.allShown().then(() => (promptShownAt = promptShownAt || performance.now()));
      },
    };

    const fromLatin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

    // The view, for the tests to read its drawings; a test that defined
    // window.linprobeView before the page loaded puts its watcher in its place.
    window.linprobeView = inside.view();
    inside.setView(window.linprobeView);

    window.linprobePage = {
      transcript: async () => {
        const parts = [];
        await inside.replay(inside.snapshot(inside.run().transcript), (bytes) => parts.push(inside.latin1(bytes)));
        return parts.join("");
      },
      shownLength: () => (grown.get(inside.run().transcript) || { length: 0 }).length,
      endsWith: (tail) => {
        const g = grown.get(inside.run().transcript);
        const kept = g ? inside.joinBytes(g.pieces) : new Uint8Array(0);
        if (tail.length > kept.length) return false;
        return tail.every((byte, i) => kept[kept.length - tail.length + i] === byte);
      },
      status: () => {
        const run = inside.run();
        return run && run.ended ? run.status : null;
      },
      shownOnScreen: inside.allShown,
      // What the live run's mirror of its Worker's reader has read, against
      // the output the page has counted; upToDate once it has read it all.
      mirror: () => {
        const run = inside.run();
        const steps = run && run.reader.run ? run.reader.run.steps.length : 0;
        return run ? { bytes: run.reader.bytes, written: run.transcript.written, steps } : null;
      },
      upToDate: () => {
        const run = inside.run();
        return !run || !(run.unread > 0);
      },
      // Whether the run's Worker last said it holds a store for Predict.
      holding: () => {
        const run = inside.run();
        return Boolean(run && run.holding);
      },
      startup: () => promptShownAt,
      liveInstances: () => liveInstances,
      // The Workers running now, and started so far.
      workers: () => ({ live: workers.size, started: workersStarted }),
      // The memory of the program's instances on the page's thread, and of
      // the run's, as its Worker last said.
      wasmBytes: () => {
        memories = memories.filter((held) => held.deref() !== undefined);
        const run = inside.run();
        return memories.reduce((total, held) => total + held.deref().HEAPU8.buffer.byteLength, 0) +
          (run && !run.ended ? run.memory : 0);
      },
      limitDownload: inside.limitDownload,
      // A run whose input the page has lost track of, to show what a save says.
      forgetInput: (index) => inside.run().transcript.sent.splice(index, 1),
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
      // The terminal's rows as it holds them, each with whether it goes on
      // from the row before, and its width in columns.
      rows: () => {
        const buffer = term.buffer.active;
        const rows = [];
        for (let y = 0; y < buffer.length; y++) {
          const row = buffer.getLine(y);
          rows.push({ text: row.translateToString(true), wrapped: row.isWrapped });
        }
        return { columns: term.cols, rows };
      },
      modes: () => ({ ...term.modes }),
      // Writes bytes (a string of one character a byte each) as if the
      // program had written them.
      programWrites: async (writes) => {
        for (const text of writes) await inside.showOutput(fromLatin1(text));
        await inside.caughtUp();
        await inside.allShown();
      },
      // The page with no view: nothing is handed to it from now on.
      withoutView: () => inside.setView(null),
      // Records what the terminal is handed, write by write.
      recordShown: () => {
        shownWrites = [];
        const write = term.write.bind(term);
        term.write = (data, done) => {
          const bytes = typeof data === "string" ? encoder.encode(data) : data;
          if (bytes.length > 0) shownWrites.push(bytes);
          write(data, done);
        };
      },
      recorded: () => shownWrites.map((bytes) => inside.latin1(bytes)),
      // The writer before the terminal: whether it drops the rows that the
      // scrollback would not keep (the tests compare the screen both ways),
      // and bursts written into it as the program's output would be.  A
      // step is text, written in pieces of 5000 bytes (cut anywhere, in the
      // middle of a letter too) with the program's flow control, or {text,
      // pause: ms}, the same with a pause after each piece; {wait: ms}
      // pauses, so that the writer's timer may hand over what it holds;
      // {show: true} waits until all is drawn, and {resize: [columns, rows]}
      // then resizes the terminal.
      dropRows: (on) => (inside.feed.dropping = on),
      terminalSize: () => [term.cols, term.rows],
      // An empty terminal of that size, whatever was on it.
      resetTerminal: (columns, rows) => {
        inside.feed.reset();
        term.reset();
        term.resize(columns, rows);
      },
      feedBurst: async (steps) => {
        const pause = (ms) => new Promise((done) => setTimeout(done, ms));
        for (const step of steps) {
          if (typeof step === "string" || step.text) {
            const bytes = encoder.encode(step.text || step);
            for (let at = 0; at < bytes.length; at += 5000) {
              if (inside.feed.write(bytes.slice(at, at + 5000))) await inside.feed.caughtUp();
              if (step.pause) await pause(step.pause);
            }
          } else if (step.wait) {
            await pause(step.wait);
          } else {
            await inside.feed.shown();
            if (step.resize) term.resize(...step.resize);
          }
        }
        await inside.feed.shown();
      },
      // The feed's turns of the scrollbar's reveal on scroll from now on, each
      // [on, whether the page found xterm.js's path to it]; with passOn
      // false they go no further, as on a page whose xterm.js has no path.
      watchReveal: (passOn) => {
        reveals = [];
        inside.feed.revealOnScroll = (on) => reveals.push([on, passOn ? inside.revealOnScroll(on) : null]);
      },
      reveals: () => reveals,
      scrollbarVisible: () => screenScrollbar().classList.contains("visible"),
      // Where the scrollbar's slider is drawn, and how long.
      scrollbarSlider: () => {
        const { top, height } = screenScrollbar().querySelector(".slider").style;
        return { top, height };
      },
      viewportRow: () => term.buffer.active.viewportY,
      scrollLines: (count) => term.scrollLines(count),
      // A line for each of count rows handed to the terminal in one go.
      handRows: (count) => {
        const rows = Array.from({ length: count }, (_, i) => `row ${i}\n`).join("");
        inside.feed.write(encoder.encode(rows));
        return inside.feed.shown();
      },
      // Counts the bytes the terminal is handed from now on.
      countHanded: () => {
        const write = term.write.bind(term);
        handedBytes = 0;
        term.write = (data, done) => {
          handedBytes += data.length;
          write(data, done);
        };
      },
      handed: () => handedBytes,
      // The terminal's buffer, row by row: whether a row goes on from the
      // one before, its text, then where the cursor is.
      bufferRows: () => {
        const buffer = term.buffer.active;
        const rows = [];
        for (let y = 0; y < buffer.length; y++) {
          const row = buffer.getLine(y);
          rows.push((row.isWrapped ? "+" : " ") + row.translateToString(false));
        }
        rows.push(`cursor ${buffer.cursorX},${buffer.cursorY} base ${buffer.baseY} of ${buffer.length}, ` +
          `${term.cols}x${term.rows}`);
        return rows;
      },
      // The floor: the terminal by itself, handed the recorded writes as the
      // page handed them, with the same flow control and, as the page draws
      // a burst's rows, its scrollbar not revealed for each; its time from
      // the first write to the last line drawn.
      floor: async (recorded) => {
        const writes = recorded.map(fromLatin1);
        const start = performance.now();
        inside.revealOnScroll(false);
        for (const bytes of writes) if (inside.toTerminal(bytes)) await inside.caughtUp();
        await inside.allShown();
        inside.revealOnScroll(true);
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return performance.now() - start;
      },
    };
    return watch;
  };
}

// Gives page (playwright's or puppeteer's) the hooks, before it loads.
function beforeLoad(page) {
  return typeof page.addInitScript === "function" ? page.addInitScript(install) : page.evaluateOnNewDocument(install);
}

module.exports = { beforeLoad };
