// Attaches the page operations of the system opener to the page API; does nothing without it.
(function () {
  'use strict';
  var api = window.__SHELL__;
  if (!api) return;
  function call(command, args) {
    return api.invoke('plugin:opener|' + command, args);
  }
  api.opener = {
    openUrl: function (url, openWith) {
      return call('open_url', { url: url, with: openWith });
    },
    openPath: function (path, openWith) {
      return call('open_path', { path: path, with: openWith });
    },
    revealItemInDir: function (path) {
      return call('reveal_item_in_dir', { path: path });
    },
  };
})();
