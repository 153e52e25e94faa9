// The harness page: runs the checks or the benchmark the harness asks for in the URL's hash and
// reports every result through desktop_media_hint, whose arguments the program never reads.
(function () {
  'use strict';
  var api = window.__SHELL__;
  var forgedPost = window.__capturedPost;
  function report(name, value) {
    return api.invoke('desktop_media_hint', { report: name, value: value });
  }
  function settle(promise) {
    return promise.then(function (v) { return { ok: true, value: v }; },
                        function (e) { return { ok: false, value: e }; });
  }
  function nested(depth) {
    var text = '';
    for (var i = 0; i < depth; i++) text += '[';
    for (var j = 0; j < depth; j++) text += ']';
    return JSON.parse(text);
  }

  function checks() {
    settle(api.invoke('desktop_get_prefs')).then(function (r) { report('own', r); });
    // Refused in the web process: the harness checks that these commands never arrive.
    settle(api.invoke('desktop_set_prefs', { big: 'x'.repeat(9 * 1024 * 1024) }))
      .then(function (r) { report('oversize', r); });
    settle(api.invoke('plugin:app|identifier', new Uint8Array(9 * 1024 * 1024)))
      .then(function (r) { report('oversize-raw', r); });
    // Longer than a request URL takes on Qt WebEngine: the channel sends them in parts.
    // Escaped: the harness serves this script without a charset.
    var text = '\u00e9\u20acx%"\n'.repeat(400000);
    settle(api.invoke('desktop_media_hint', { report: 'long-text-value', value: text }))
      .then(function (r) { report('long-text', r); });
    var bytes = new Uint8Array(3 * 1024 * 1024 + 5);
    for (var i = 0; i < bytes.length; i++) bytes[i] = i % 251;
    settle(api.invoke('desktop_open_external', bytes)).then(function (r) { report('long-bytes', r); });
    settle(api.invoke('plugin:app|name\ud800junk'))
      .then(function (r) { report('surrogate', r); });
    keptFunction();
    location.hash = '#moved';
    settle(api.invoke('desktop_get_prefs')).then(function (r) { report('after-hash', r); });
    settle(api.invoke('desktop_get_prefs', { deep: nested(200) }))
      .then(function (r) { report('too-deep', r); });
    api.event.listen('harness-ping', function (e) { report('event', e.payload); })
      .then(function () { report('listening', true); });
    // A frame that held on to the native entry point but not the key: its call is dropped.
    var answered = false;
    if (typeof forgedPost === 'function') {
      forgedPost('desktop_get_prefs', 'forged-key', '{}', function () { answered = true; });
    }
    setTimeout(function () {
      report('forged', { captured: typeof forgedPost, answered: answered });
    }, 3000);
  }

  // A same-origin frame's function, kept after the frame shows another document: the new
  // document's own function works, the kept one is refused without reaching the UI process.
  function keptFunction() {
    var frame = document.createElement('iframe');
    var loads = 0, kept, firstResult;
    frame.onload = function () {
      if (loads++ === 0) {
        kept = frame.contentWindow.__SHELL__.invoke;
        settle(kept('desktop_get_prefs')).then(function (first) {
          firstResult = first;
          frame.src = '/frame.html?second';
        });
        return;
      }
      settle(kept('plugin:app|version')).then(function (old) {
        return settle(frame.contentWindow.__SHELL__.invoke('desktop_get_prefs'))
          .then(function (fresh) { report('kept', { first: firstResult, kept: old, fresh: fresh }); });
      });
    };
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  }

  // Sequential calls: the harness times each arrival, so consecutive arrivals are round trips.
  function bench(command, count) {
    var i = 0;
    function next() {
      if (i++ >= count) return report('bench-done', command);
      return api.invoke(command).then(next, next);
    }
    return next();
  }
  function benchmark(rounds, perRound) {
    var round = 0;
    function step() {
      if (round >= rounds) return report('finished', true);
      var first = round % 2 === 0 ? 'harness_echo' : 'desktop_get_prefs';
      var second = first === 'harness_echo' ? 'desktop_get_prefs' : 'harness_echo';
      round++;
      return bench(first, perRound).then(function () { return bench(second, perRound); }).then(step);
    }
    step();
  }

  var mode = location.hash.slice(1).split(',');
  if (mode[0] === 'bench') benchmark(Number(mode[1]), Number(mode[2]));
  else checks();
})();
