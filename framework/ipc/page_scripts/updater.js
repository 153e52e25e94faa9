// Attaches the page operations of updates to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('updater', 'updater', function (call) {
    'use strict';
    return {
      check: function (options) {
        return call('check', options === undefined ? {} : { options: options });
      },
      download: function (rid) {
        return call('download', { rid: rid });
      },
      install: function (rid) {
        return call('install', { rid: rid });
      },
      downloadAndInstall: function (rid) {
        return call('download_and_install', { rid: rid });
      },
    };
  });
