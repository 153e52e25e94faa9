// Attaches the page operations of deep links to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:deep-link|' + command, args);
  }
  api.deepLink = {
    getCurrent: function () {
      return call('get_current', {});
    },
    isRegistered: function (scheme) {
      return call('is_registered', { scheme: scheme });
    },
    register: function (scheme) {
      return call('register', { scheme: scheme });
    },
    unregister: function (scheme) {
      return call('unregister', { scheme: scheme });
    },
  };
})();
