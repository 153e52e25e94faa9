// The page API: how a page calls commands, listens to events and reaches its window and the
// application. Injected at document start into every frame.
(function () {
  'use strict';
  if (window.__SHELL__) return;

  // The runtime's native entry point; taken into this closure so that only this API uses it.
  var post = window.__shellPostInvoke;
  try {
    delete window.__shellPostInvoke;
  } catch (ignored) {}
  var KEY = '__SHELL_INVOCATION_KEY__';
  var LABEL = "__SHELL_WINDOW_LABEL__";

  function bodyOf(args) {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return JSON.stringify(args === undefined ? {} : args);
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof post !== 'function') {
        reject('the command channel is not available');
        return;
      }
      var body;
      try {
        body = bodyOf(args);
      } catch (error) {
        reject(String(error));
        return;
      }
      post(String(cmd), KEY, body, function (ok, text) {
        var value;
        try {
          value = JSON.parse(text);
        } catch (ignored) {
          value = text;
        }
        (ok ? resolve : reject)(value);
      });
    });
  }

  // Page events: the handlers stay here; the framework knows which events a window listens to.
  var handlers = {};

  function unlisten(event, eventId) {
    delete handlers[eventId];
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  function listen(event, handler) {
    return invoke('plugin:event|listen', { event: event }).then(function (eventId) {
      handlers[eventId] = { event: event, handler: handler };
      return function () {
        return unlisten(event, eventId);
      };
    });
  }

  Object.defineProperty(window, '__SHELL_DISPATCH__', {
    value: function (message) {
      Object.keys(handlers).forEach(function (eventId) {
        var entry = handlers[eventId];
        if (!entry || entry.event !== message.event) return;
        try {
          entry.handler({ event: message.event, id: Number(eventId), payload: message.payload });
        } catch (error) {
          setTimeout(function () {
            throw error;
          });
        }
      });
    },
  });

  var event = {
    listen: listen,
    unlisten: unlisten,
    emit: function (name, payload) {
      return invoke('plugin:event|emit', { event: name, payload: payload });
    },
    emitTo: function (target, name, payload) {
      return invoke('plugin:event|emit_to', { target: target, event: name, payload: payload });
    },
  };

  // Operations on the calling window (the framework addresses it when no label is given).
  function currentWindow() {
    function call(name) {
      return function () {
        return invoke('plugin:window|' + name, {});
      };
    }
    return {
      label: LABEL,
      minimize: call('minimize'),
      toggleMaximize: call('toggle_maximize'),
      close: call('close'),
      startDragging: call('start_dragging'),
      isMaximized: call('is_maximized'),
      isMinimized: call('is_minimized'),
      isFullscreen: call('is_fullscreen'),
      isFocused: call('is_focused'),
      isVisible: call('is_visible'),
      isDecorated: call('is_decorated'),
      isResizable: call('is_resizable'),
      innerSize: call('inner_size'),
      outerSize: call('outer_size'),
      innerPosition: call('inner_position'),
      outerPosition: call('outer_position'),
      scaleFactor: call('scale_factor'),
      title: call('title'),
      theme: call('theme'),
      currentMonitor: call('current_monitor'),
      primaryMonitor: call('primary_monitor'),
      availableMonitors: call('available_monitors'),
    };
  }

  var app = {
    getVersion: function () {
      return invoke('plugin:app|version');
    },
    getName: function () {
      return invoke('plugin:app|name');
    },
    getIdentifier: function () {
      return invoke('plugin:app|identifier');
    },
  };

  // The common opening of every component's page script: `build` gets the function that calls
  // the component's commands ("plugin:<name>|<command>") and returns the operations the page API
  // offers under `property`.
  function component(name, property, build) {
    window.__SHELL__[property] = build(function (command, args) {
      return invoke('plugin:' + name + '|' + command, args);
    });
  }

  Object.defineProperty(window, '__SHELL__', {
    value: {
      invoke: invoke,
      event: event,
      window: { getCurrent: currentWindow },
      app: app,
      component: component,
    },
    enumerable: true,
  });

  // Drag regions: a primary-button press directly on an element whose drag-region attribute is
  // empty moves the window; a double press toggles maximise. Buttons and links never drag.
  document.addEventListener(
    'mousedown',
    function (e) {
      if (e.button !== 0) return;
      var target = e.target;
      if (!target || typeof target.getAttribute !== 'function') return;
      if (target.getAttribute('data-shell-drag-region') !== '') return;
      if (target.closest('button, a')) return;
      e.preventDefault();
      if (e.detail === 2) {
        invoke('plugin:window|internal_toggle_maximize', {});
      } else if (e.detail === 1) {
        invoke('plugin:window|start_dragging', {});
      }
    },
    true
  );
})();
