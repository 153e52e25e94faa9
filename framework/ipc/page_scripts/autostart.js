// Attaches the page operations of launch at login to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('autostart', 'autostart', function (call) {
    'use strict';
    return {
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
  });
