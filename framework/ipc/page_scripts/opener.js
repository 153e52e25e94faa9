// Attaches the page operations of the system opener to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('opener', 'opener', function (call) {
    'use strict';
    return {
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
  });
