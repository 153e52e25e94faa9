// Attaches the page operations of updates to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:updater|' + command, args);
  }
  api.updater = {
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
})();
