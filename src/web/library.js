// JavaScript the program calls by name.
mergeInto(LibraryManager.library, {
  // Helpers the SDL2 audio code calls by name (its output is the fallback where the browser
  // has no AudioWorklet); Emscripten includes a helper only when something depends on it, so
  // this function (called once from Page.cpp) names them.
  quorvane_audio_helpers__deps: ["$autoResumeAudioContext", "$dynCall"],
  quorvane_audio_helpers: function () {},

  // The main thread waits on its own threads only for work they already run (the caster's
  // helpers, the ahead passes), from a pool that starts with the page; a thread that could not
  // start fails at once instead (PTHREAD_POOL_SIZE_STRICT=2). Such a wait cannot hang the page,
  // and Emscripten's warning at every blocking wait would only fill the console.
  emscripten_check_blocking_allowed: function () {},

  // The page's sound output (src/web/WorkletOutput.cpp): an AudioWorklet that plays the PCM
  // the mixer posts to it in chunks over its MessagePort, in both modules (no shared memory
  // needed), and reports which frame it renders at which context time. The frame heard is the
  // one it rendered (baseLatency + outputLatency + one render quantum) ago.
  $quorvaneAudio__postset: 'Module["quorvaneAudio"] = quorvaneAudio;',
  $quorvaneAudio: {
    // Runs in the AudioWorkletGlobalScope. Messages in: {start, left, right} chunks of the
    // mixed stream (frame `start` on), {drop} to forget the queue, {close}. Out: {frame,
    // rendered, time}: the block at context time `time` began with stream frame `frame` and
    // held `rendered` of its frames (fewer when the queue ran dry).
    processor: `
      class QuorvaneOutput extends AudioWorkletProcessor {
        constructor() {
          super();
          this.queue = []; this.offset = 0; this.next = 0; this.dry = true; this.blocks = 0;
          this.alive = true;
          this.port.onmessage = (e) => {
            const m = e.data;
            if (m.left) this.queue.push(m);
            else if (m.drop) { this.queue = []; this.offset = 0; }
            else if (m.close) { this.alive = false; this.queue = []; }
          };
        }
        process(inputs, outputs) {
          const left = outputs[0][0], right = outputs[0][1] || left, n = left.length;
          let i = 0, first = -1;
          while (i < n && this.queue.length) {
            const c = this.queue[0];
            if (first < 0) first = c.start + this.offset;
            const k = Math.min(n - i, c.left.length - this.offset);
            left.set(c.left.subarray(this.offset, this.offset + k), i);
            right.set(c.right.subarray(this.offset, this.offset + k), i);
            i += k; this.offset += k;
            if (this.offset >= c.left.length) { this.queue.shift(); this.offset = 0; }
          }
          left.fill(0, i); right.fill(0, i);
          const jumped = first >= 0 && first !== this.next;
          if (first >= 0) this.next = first + i;
          const dry = i < n;
          if (dry !== this.dry || jumped || ++this.blocks >= 8) {
            this.port.postMessage({ frame: first >= 0 ? first : this.next, rendered: i, time: currentTime });
            this.blocks = 0;
          }
          this.dry = dry;
          return this.alive;
        }
      }
      registerProcessor("quorvane-output", QuorvaneOutput);`,
    context: null,
    module: null,  // the promise of the processor's module, once per context
    node: null,
    serial: 0,  // which output is open: a node that loads after its output closed is dropped
    rate: 0,
    pending: [],  // chunks mixed before the node exists
    posted: 0,  // the stream frame after the last chunk
    dropMark: 0,  // where the audio after the last drop begins
    open: false,
    // The worklet has rendered the audio from after the last drop steadily for a while: its
    // first blocks may stall while its thread starts, and the clock is aligned after that.
    flowing: false,
    steady: 0,  // frames rendered without a break since the last drop
    steadyFrom: 0,  // the context time that stretch began at
    steadyFrames: 4096,
    reports: [],
    quantum: 128,  // the worklet's own buffering: the block it hands on
    timer: 0,

    latencyParts: function () {
      const seconds = (v) => (typeof v === "number" && isFinite(v) && v > 0 ? v : 0);
      const c = quorvaneAudio.context;
      return {
        base: seconds(c && c.baseLatency),
        output: seconds(c && c.outputLatency),
        worklet: quorvaneAudio.quantum / (quorvaneAudio.rate || 1),
        reportsBase: !!c && typeof c.baseLatency === "number",
        reportsOutput: !!c && typeof c.outputLatency === "number",
      };
    },
    latency: function () {
      const p = quorvaneAudio.latencyParts();
      return p.base + p.output + p.worklet;
    },
    // The stream frame the worklet rendered at context time `y` (fractional): from the last
    // report before `y`, played on at the context's rate, held where the queue ran dry.
    renderedAt: function (y) {
      const a = quorvaneAudio, r = a.reports;
      if (!r.length) return a.dropMark;
      let i = r.length - 1;
      while (i > 0 && r[i].time > y) --i;
      const p = r[i];
      const f = p.frame + (y - p.time) * a.rate;
      return p.rendered < a.quantum ? Math.min(f, p.frame + p.rendered) : f;
    },
    heard: function () {
      const a = quorvaneAudio;
      if (!a.context) return -1;
      return a.renderedAt(a.context.currentTime - a.latency());
    },
    // Frames posted and not yet rendered, as far as the main thread knows.
    queued: function () {
      const a = quorvaneAudio;
      const rendered = a.context ? a.renderedAt(a.context.currentTime) : 0;
      return a.posted - Math.max(rendered, a.dropMark);
    },
    // What is heard now was rendered in a steady stretch of the audio from after the last drop.
    heardSteady: function () {
      const a = quorvaneAudio;
      return !a.open || (a.flowing && a.context.currentTime - a.latency() > a.steadyFrom);
    },
    send: function (chunk) {
      const a = quorvaneAudio;
      if (a.node) a.node.port.postMessage(chunk, [chunk.left.buffer, chunk.right.buffer]);
      else a.pending.push(chunk);
    },
    report: function (m) {
      const a = quorvaneAudio;
      a.reports.push(m);
      if (a.reports.length > 64) a.reports.shift();
      const last = a.reports[a.reports.length - 2];
      if (m.frame < a.dropMark) return;
      const unbroken = last && last.rendered === a.quantum && m.rendered === a.quantum &&
                       Math.abs(m.frame - last.frame - (m.time - last.time) * a.rate) < 1;
      if (!unbroken) a.steadyFrom = m.time;
      a.steady = unbroken ? a.steady + m.frame - last.frame : 0;
      a.flowing = a.steady >= a.steadyFrames;
    },
  },

  // Opens the output at `rate` Hz: the context (one for the page, made within the Run click,
  // which lets it start) and a fresh worklet node. 0 where the browser has no AudioWorklet.
  quorvane_worklet_open__deps: ["$quorvaneAudio"],
  quorvane_worklet_open: function (rate) {
    const a = quorvaneAudio;
    if (typeof AudioWorkletNode !== "function") return 0;
    try {
      if (!a.context) {
        const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
        a.context = new Context({ sampleRate: rate, latencyHint: "interactive" });
      }
      if (a.context.sampleRate !== rate || !a.context.audioWorklet) return 0;
      if (!a.module) {
        const url = URL.createObjectURL(new Blob([a.processor], { type: "text/javascript" }));
        a.module = a.context.audioWorklet.addModule(url);
      }
    } catch (e) {
      console.warn("quorvane: no AudioWorklet output:", e);
      return 0;
    }
    const serial = ++a.serial;
    Object.assign(a, { rate, open: true, pending: [], posted: 0, dropMark: 0, flowing: false,
                       steady: 0, placedAt: 0, reports: [] });
    a.module.then(() => {
      if (serial !== a.serial) return;
      a.node = new AudioWorkletNode(a.context, "quorvane-output",
                                    { numberOfInputs: 0, outputChannelCount: [2] });
      a.node.port.onmessage = (e) => a.report(e.data);
      a.node.connect(a.context.destination);
      for (const chunk of a.pending) a.send(chunk);
      a.pending = [];
    }, (e) => console.error("quorvane: the audio worklet did not load:", e));
    if (a.context.state !== "running") a.context.resume().catch(() => {});
    return 1;
  },

  // Starts topping the queue up: the mixer runs between frames, as often as timers run.
  quorvane_worklet_start__deps: ["$quorvaneAudio"],
  quorvane_worklet_start: function () {
    const a = quorvaneAudio;
    clearInterval(a.timer);
    a.timer = setInterval(() => Module["_quorvane_worklet_top_up"](), 10);
  },

  quorvane_worklet_close__deps: ["$quorvaneAudio"],
  quorvane_worklet_close: function () {
    const a = quorvaneAudio;
    ++a.serial;
    clearInterval(a.timer);
    a.timer = 0;
    if (a.node) {
      a.node.port.postMessage({ close: true });
      a.node.port.onmessage = null;
      a.node.disconnect();
      a.node = null;
    }
    // Nothing plays until the next Run, which resumes it.
    if (a.context) a.context.suspend().catch(() => {});
    Object.assign(a, { open: false, pending: [], reports: [], flowing: false });
  },

  // `frames` stereo 16-bit frames at `pcm`, the stream's frames from `start` on.
  quorvane_worklet_post__deps: ["$quorvaneAudio"],
  quorvane_worklet_post: function (pcm, frames, start) {
    const a = quorvaneAudio;
    const left = new Float32Array(frames), right = new Float32Array(frames);
    for (let i = 0, j = pcm >> 1; i < frames; ++i, j += 2) {
      left[i] = HEAP16[j] / 32768;
      right[i] = HEAP16[j + 1] / 32768;
    }
    a.send({ start, left, right });
    a.posted = start + frames;
  },

  quorvane_worklet_queued__deps: ["$quorvaneAudio"],
  quorvane_worklet_queued: function () { return quorvaneAudio.queued(); },

  quorvane_worklet_heard__deps: ["$quorvaneAudio"],
  quorvane_worklet_heard: function () { return quorvaneAudio.heard(); },

  // 0: baseLatency, 1: outputLatency, 2: the worklet's share, in seconds; 3 and 4: whether the
  // browser reports the first two at all.
  quorvane_worklet_latency__deps: ["$quorvaneAudio"],
  quorvane_worklet_latency: function (part) {
    const p = quorvaneAudio.latencyParts();
    return [p.base, p.output, p.worklet, p.reportsBase ? 1 : 0, p.reportsOutput ? 1 : 0][part];
  },

  // Forgets what was mixed and not yet rendered: a seek or a resume is heard at once instead
  // of after the old queue. `placedAt`: the music's position from here on, when it was placed
  // (else negative), for the test hooks.
  quorvane_worklet_drop__deps: ["$quorvaneAudio"],
  quorvane_worklet_drop: function (placedAt) {
    const a = quorvaneAudio;
    if (!a.context) return;
    // What was rendered stays heard for the latency; from now on nothing more of the old
    // queue is, until the worklet reports the new audio.
    const now = a.context.currentTime;
    a.report({ frame: a.renderedAt(now), rendered: 0, time: now });
    a.pending = [];
    a.dropMark = a.posted;
    a.flowing = false;
    a.steady = 0;
    if (placedAt >= 0) a.placedAt = placedAt;
    if (a.node) a.node.port.postMessage({ drop: true });
  },

  // 1 once what is heard comes steadily from after the last drop (or there is no worklet).
  quorvane_worklet_flowing__deps: ["$quorvaneAudio"],
  quorvane_worklet_flowing: function () {
    return quorvaneAudio.heardSteady() ? 1 : 0;
  },

  // Suspends or resumes the page's audio output: the worklet's context, or SDL's.
  quorvane_audio_suspend__deps: ["$quorvaneAudio"],
  quorvane_audio_suspend: function (suspended) {
    const contexts = [quorvaneAudio.context, Module["SDL2"] && Module["SDL2"].audioContext];
    for (const c of contexts) {
      if (!c) continue;
      (suspended ? c.suspend() : c.resume()).catch(() => {});
    }
  },

  // The surfaces' workers for the module without threads (src/web/WorkerCaster.cpp): each
  // runs quorvane-caster.js, casts the passes posted to it and posts their batches back, which
  // are copied into the pass that waits for each. One per core beside the main thread's, at
  // most two (a frame draws at most two surfaces). Out: {ticket, number, phase, view}; in:
  // {ready} once, then {ticket, vertices, indices}.
  $quorvaneCaster: { workers: [], ready: false },
  quorvane_caster_start__deps: ["$quorvaneCaster"],
  quorvane_caster_start: function () {
    const c = quorvaneCaster;
    if (c.workers.length || typeof Worker !== "function") return;
    const count = Math.max(1, Math.min((navigator.hardwareConcurrency || 2) - 1, 2));
    for (let i = 0; i < count; ++i) {
      let worker;
      try {
        // Tagged with the page's build, as everything the page loads.
        const script = "quorvane-caster.js";
        worker = new Worker(Module["locateFile"] ? Module["locateFile"](script, "") : script);
      } catch (e) {
        break;  // the main thread casts the surfaces, as it would without workers
      }
      const entry = { worker, ready: false, out: 0 };
      c.workers.push(entry);
      worker.onmessage = (e) => {
        const m = e.data;
        if (m.ready) {
          entry.ready = true;
          if (!c.ready) Module["_quorvane_caster_ready"]();
          c.ready = true;
          return;
        }
        --entry.out;
        // Written before anything else runs: the pass already counts as back.
        const at = Module["_quorvane_caster_receive"](m.ticket, m.vertices.length,
                                                      m.indices.length) >> 2;
        if (!at) return;
        HEAPF32.set(m.vertices, HEAPU32[at] >> 2);
        HEAPU32.set(m.indices, HEAPU32[at + 1] >> 2);
      };
      // A worker that fails to load or stops is left out; without any, the surfaces are the
      // main thread's again.
      worker.onerror = (e) => {
        e.preventDefault();
        c.workers = c.workers.filter((w) => w !== entry);
        if (!c.workers.some((w) => w.ready) && c.ready) {
          c.ready = false;
          Module["_quorvane_caster_lost"]();
        }
      };
    }
  },
  quorvane_caster_send__deps: ["$quorvaneCaster"],
  quorvane_caster_send: function (ticket, number, phase, view, bytes) {
    let to = null;
    for (const w of quorvaneCaster.workers) {
      if (w.ready && (!to || w.out < to.out)) to = w;
    }
    if (!to) return 0;
    const copy = HEAPU8.slice(view, view + bytes);
    to.worker.postMessage({ ticket, number, phase, view: copy.buffer }, [copy.buffer]);
    ++to.out;
    return 1;
  },
});
