// Attaches the page operations of the saved window state to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('window-state', 'windowState', function (call) {
    'use strict';
    return {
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
  });
