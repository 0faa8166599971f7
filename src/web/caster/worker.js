// The worker around the surfaces' caster (CasterMain.cpp), placed before the module's own
// code. In: {ticket, number, phase, view} (the view's bytes). Out: {ready} once the module
// runs, then {ticket, vertices, indices} for each pass, in the order they came.
Module["onRuntimeInitialized"] = () => postMessage({ ready: true });
// The module's own file, tagged with the build as this worker's script was.
Module["locateFile"] = (path, prefix) => prefix + path + self.location.search;
onmessage = (e) => {
  const m = e.data;
  Module["HEAPU8"].set(new Uint8Array(m.view), Module["_quorvane_caster_view"]());
  const r = Module["_quorvane_caster_cast"](m.number, m.phase) >> 2;
  // Casting may have grown the memory: the views are taken after it.
  const u32 = Module["HEAPU32"];
  const vertices = Module["HEAPF32"].slice(u32[r] >> 2, (u32[r] >> 2) + u32[r + 1]);
  const indices = u32.slice(u32[r + 2] >> 2, (u32[r + 2] >> 2) + u32[r + 3]);
  postMessage({ ticket: m.ticket, vertices, indices }, [vertices.buffer, indices.buffer]);
};
