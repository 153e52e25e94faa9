// Attaches the page operations of global shortcuts to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:global-shortcut|' + command, args);
  }
  api.globalShortcut = {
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
})();
