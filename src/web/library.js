// JavaScript helpers the SDL2 audio code calls by name; Emscripten includes a helper only when
// something depends on it, so this function (called once from Page.cpp) names them.
mergeInto(LibraryManager.library, {
  quorvane_audio_helpers__deps: ["$autoResumeAudioContext", "$dynCall"],
  quorvane_audio_helpers: function () {},
});
