// Attaches the page operations of global shortcuts to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('global-shortcut', 'globalShortcut', function (call) {
    'use strict';
    return {
      register: function (shortcuts) {
        return call('register', { shortcuts: shortcuts });
      },
      registerAll: function (shortcuts) {
        return call('register_all', { shortcuts: shortcuts });
      },
      unregister: function (shortcuts) {
        return call('unregister', { shortcuts: shortcuts });
      },
      unregisterAll: function () {
        return call('unregister_all', {});
      },
      isRegistered: function (shortcut) {
        return call('is_registered', { shortcut: shortcut });
      },
    };
  });
