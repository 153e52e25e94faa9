// Attaches the page operations of deep links to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('deep-link', 'deepLink', function (call) {
    'use strict';
    return {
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
  });
