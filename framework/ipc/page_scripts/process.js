// Attaches the page operations of the process to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('process', 'process', function (call) {
    'use strict';
    return {
      exit: function (code) {
        return call('exit', { code: code });
      },
      relaunch: function () {
        return call('restart', {});
      },
    };
  });
