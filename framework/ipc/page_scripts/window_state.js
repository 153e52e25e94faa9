// Attaches the page operations of the saved window state to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:window-state|' + command, args);
  }
  api.windowState = {
    saveWindowState: function (flags) {
      return call('save_window_state', { flags: flags });
    },
    restoreState: function (label, flags) {
      return call('restore_state', { label: label, flags: flags });
    },
    filename: function () {
      return call('filename', {});
    },
  };
})();
