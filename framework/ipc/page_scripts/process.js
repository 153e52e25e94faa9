// Attaches the page operations of the process to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:process|' + command, args);
  }
  api.process = {
    exit: function (code) {
      return call('exit', { code: code });
    },
    relaunch: function () {
      return call('restart', {});
    },
  };
})();
