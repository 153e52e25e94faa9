// Attaches the page operations of launch at login to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:autostart|' + command, args);
  }
  api.autostart = {
    enable: function () {
      return call('enable', {});
    },
    disable: function () {
      return call('disable', {});
    },
    isEnabled: function () {
      return call('is_enabled', {});
    },
  };
})();
