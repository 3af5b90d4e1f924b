// SPDX-License-Identifier: MIT
// Predict: before the view shows a store, it asks where the word hashes
// to and, when that slot is taken, where it will be stored; then it judges
// each answer against the store that the program narrated, explains a
// wrong one by the rule, and keeps the score of the run.  In the live run
// the page holds the program's narration of a store back from the screen
// until its questions are answered: this module says how many of the run's
// stores may be shown.
//
// No page here: view.js draws the questions and takes the answers.  Takes
// from transcript.js the step and wordAt; gives view.js Predictor, NOWHERE
// and sentences of a list of strings and words ({ word }).
"use strict";
(function () {
  const { wordAt, STEP } = require("./transcript.js");
  const NOWHERE = "nowhere"; // the answer that a word is stored in no slot
  const WALK_SAID = 5;       // slots of a walk written out before it is cut

  const freshScore = () => ({ homes: 0, homesRight: 0, landings: 0, landingsRight: 0 });

  // Whether a store asks where the word will be stored: when its home slot
  // is taken (an abort's always is).
  const asksLanding = (step) => step.kind === "abort" || step.candidates.length > 0;

  // The home slot and the candidates after it, as a sentence says them.
  function walkText(step) {
    const walk = [step.home, ...step.candidates];
    if (walk.length <= WALK_SAID) return walk.join(", then ");
    const tries = step.candidates.length === 1 ? "1 candidate" : `${step.candidates.length} candidates`;
    return `${walk.slice(0, 3).join(", then ")}, \u2026, then ${walk[walk.length - 1]} (${tries})`;
  }

  function candidatesText(count) {
    return count === 1 ? "1 candidate" : `${count} candidates`;
  }

  class Predictor {
    constructor() {
      this.on = false;
      this.answered = 0;      // stores of the live run asked and shown
      this.question = null;   // { reader, runIndex, index, live, stage, named, home }
      this.records = new WeakMap(); // reader -> Map(run index -> { score, verdicts })
    }

    // A run's score and the verdicts on its stores, by store index: each
    // run has its own, and a store answered once is not asked again.
    record(reader, runIndex) {
      if (!this.records.has(reader)) this.records.set(reader, new Map());
      const runs = this.records.get(reader);
      if (!runs.has(runIndex)) runs.set(runIndex, { score: freshScore(), verdicts: new Map() });
      return runs.get(runIndex);
    }

    answeredBefore(reader, runIndex, index) {
      return this.record(reader, runIndex).verdicts.has(index);
    }

    // Turned on in the middle of a run, it asks from the next store that
    // has not begun to show.
    turnOn(live) {
      this.on = true;
      const run = live.run;
      const stores = run ? run.steps.length : 0;
      const next = live.narrationStarts[stores];
      this.answered = next !== undefined && live.bytes > next ? stores + 1 : stores;
    }

    // Turned on in the middle of a burst, it learns from the run's Worker
    // that the first stores stores of the live run were on their way to
    // the screen already: it asks from the next one, and a store asked
    // before it is no question any more.
    onScreen(stores) {
      if (!this.on || stores <= this.answered) return false;
      this.answered = stores;
      if (this.question && this.question.live && this.question.index < stores) this.question = null;
      return true;
    }

    turnOff() {
      this.on = false;
      this.question = null;
    }

    // A new live run: its stores are counted from the first.
    runStarted() {
      this.answered = 0;
      if (this.question && this.question.live) this.question = null;
    }

    // The live run has ended with its stores all on screen: a store asked
    // in it is shown, with those before it.
    liveRunEnded(stores) {
      if (!this.question || !this.question.live) return;
      this.question = null;
      this.answered = stores;
    }

    // The live run can be asked while its stores are all kept and its
    // output keeps the rules (the program's own always does).
    followable(live) {
      return this.on && live.stopped === null && live.leftOut === 0;
    }

    // The stores of the live run that may be on screen: those answered,
    // while it is followed, else all of them (Infinity).
    storesShown(live) {
      return this.followable(live) ? this.answered : Infinity;
    }

    ask(reader, runIndex, index, live) {
      const run = reader.runs[runIndex];
      this.question = { reader, runIndex, index, live, run, step: run.steps[index], stage: "home", named: [], home: null,
        score: this.record(reader, runIndex).score };
      return this.question;
    }

    // The question's sentence.
    asking() {
      const q = this.question;
      if (!q) return null;
      return q.stage === "home" ? ["Where does ", { word: q.step.word }, " hash to?"]
        : ["Where will ", { word: q.step.word }, " be stored?"];
    }

    // Takes an answer, a slot or NOWHERE: gives { said, done }, what to say
    // of it and whether the store's questions are over.  In the second
    // question the walk's next candidate, while taken, is named on the way
    // and is not an answer.
    answer(slot) {
      const q = this.question;
      const { step, run } = q;
      if (q.stage === "home") {
        if (slot === NOWHERE) return { said: ["Every word hashes to a slot: give its number."], done: false };
        q.home = slot;
        const right = slot === step.home;
        q.score.homes++;
        if (right) q.score.homesRight++;
        q.homeSaid = right ? ["Right: ", { word: step.word }, ` hashes to ${step.home}.`]
          : ["Wrong: the home slot is the fold of the bytes of ", { word: step.word },
            ` modulo ${run.size}, which is ${step.home}, not ${slot}.`];
        if (!asksLanding(step)) return this.finish(null);
        q.stage = "landing";
        const occupant = wordAt(run, step.home, q.index);
        return { said: [...q.homeSaid, ` Slot ${step.home} holds `, { word: occupant }, "."], done: false };
      }
      if (slot === NOWHERE) return this.finish(NOWHERE);
      // The next candidate, when taken, is named on the way; the home slot
      // named first again is a slip, not an answer; any other slot answers.
      const next = q.named.length;
      const onTheWay = step.kind === "abort" ? next < step.candidates.length : next < step.candidates.length - 1;
      if (onTheWay && slot === step.candidates[next]) {
        const again = slot === step.home || q.named.includes(slot);
        q.named.push(slot);
        return { said: [`Slot ${slot} holds `, { word: wordAt(run, slot, q.index) }, `: candidate ${next + 1} named`,
          again ? "; the walk is back at a slot it has tried. Where next?" : ". Where next?"], done: false };
      }
      if (next === 0 && slot === step.home)
        return { said: [`Slot ${slot} is the home slot, which is taken: name the first candidate.`], done: false };
      return this.finish(slot);
    }

    finish(landing) {
      const q = this.question;
      const { step, run } = q;
      const said = [...q.homeSaid];
      let right = null;
      if (landing !== null) {
        right = step.kind === "abort" ? landing === NOWHERE : landing === step.landing;
        q.score.landings++;
        if (right) q.score.landingsRight++;
        said.push(" ", ...this.landingSaid(step, run, landing, right));
      }
      this.record(q.reader, q.runIndex).verdicts.set(q.index,
        { home: q.home, homeRight: q.home === step.home, landing, landingRight: right, said });
      this.question = null;
      if (q.live) this.answered++;
      return { said, done: true };
    }

    landingSaid(step, run, landing, right) {
      const walk = `candidates step by ${STEP} from the home slot: ${walkText(step)}`;
      if (step.kind === "abort") {
        if (right) return ["Right: no candidate is free before the program aborts."];
        const offset = (landing - step.home + run.size) % run.size;
        return [`Wrong: ${landing} is home + ${offset}; ${walk}, and none was free before the program aborted.`];
      }
      if (right) return ["Right: ", { word: step.word }, ` is stored in slot ${step.landing} after ${candidatesText(step.candidates.length)}.`];
      if (landing === NOWHERE) return [`Wrong: ${walk}, and slot ${step.landing} is free.`];
      const offset = (landing - step.home + run.size) % run.size;
      return [`Wrong: ${landing} is home + ${offset}; ${walk}.`];
    }

    // The score of a run, in a sentence, or null before any answer.
    scoreText(reader, runIndex) {
      const s = this.record(reader, runIndex).score;
      if (s.homes === 0) return null;
      const homes = `Score: home slots ${s.homesRight} of ${s.homes} right`;
      // A landing is asked only of a word whose home slot was taken.
      return s.landings === 0 ? `${homes}.` : `${homes}, landings ${s.landingsRight} of ${s.landings} right.`;
    }

    // The verdict on the step shown, when it was answered.
    verdictOf(reader, runIndex, count) {
      return count > 0 ? this.record(reader, runIndex).verdicts.get(count - 1) || null : null;
    }
  }

  module.exports = { Predictor, NOWHERE };
})();
