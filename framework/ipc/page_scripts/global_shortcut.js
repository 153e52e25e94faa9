// Attaches the page operations of global shortcuts to the page API; does nothing
// without the page API. A page registers shortcuts with a handler, which gets
// { shortcut, id, state } with state "Pressed" or "Released", once each per press.
window.__SHELL__ &&
  window.__SHELL__.component('global-shortcut', 'globalShortcut', function (call) {
    'use strict';
    var EVENT = 'global-shortcut://event';
    // Handlers by the shortcut's text as this page registered it.
    var handlers = {};
    var listening = null;

    function listen() {
      if (!listening) {
        listening = window.__SHELL__.event.listen(EVENT, function (message) {
          var handler = handlers[message.payload && message.payload.shortcut];
          if (typeof handler === 'function') handler(message.payload);
        });
        listening.catch(function () {
          listening = null;
        });
      }
      return listening;
    }

    function list(shortcuts) {
      return Array.isArray(shortcuts) ? shortcuts : [shortcuts];
    }

    return {
      register: function (shortcuts, handler) {
        return listen().then(function () {
          return call('register', { shortcuts: shortcuts }).then(function (value) {
            list(shortcuts).forEach(function (shortcut) {
              handlers[shortcut] = handler;
            });
            return value;
          });
        });
      },
      registerAll: function (shortcuts) {
        return call('register_all', { shortcuts: shortcuts });
      },
      unregister: function (shortcuts) {
        return call('unregister', { shortcuts: shortcuts }).then(function (value) {
          list(shortcuts).forEach(function (shortcut) {
            delete handlers[shortcut];
          });
          return value;
        });
      },
      unregisterAll: function () {
        return call('unregister_all', {});
      },
      isRegistered: function (shortcut) {
        return call('is_registered', { shortcut: shortcut });
      },
    };
  });
