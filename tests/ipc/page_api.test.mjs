// The page API and the component scripts in a stand-in page: what they send through the native
// channel, how answers settle promises, and which presses drag the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const scripts = new URL('../../framework/ipc/page_scripts/', import.meta.url);
const read = (name) => readFileSync(new URL(name, scripts), 'utf8');
const componentScripts = ['autostart', 'deep_link', 'global_shortcut', 'notification', 'opener',
  'process', 'updater', 'window_state'].map((name) => read(name + '.js'));
const pageApi = read('page_api.js')
  .replace('__SHELL_INVOCATION_KEY__', 'k3y')
  .replace('"__SHELL_WINDOW_LABEL__"', '"main"');

// A page with a document that records listeners and a native channel that records calls.
function makePage({ withChannel = true } = {}) {
  const calls = [];
  const listeners = {};
  const window = {
    document: { addEventListener: (type, fn) => { listeners[type] = fn; } },
    setTimeout, Promise, JSON, Object, Number, String, ArrayBuffer, Uint8Array, DataView,
  };
  window.window = window;
  if (withChannel) {
    window.__shellPostInvoke = (command, key, body, callback) => calls.push({ command, key, body, callback });
  }
  const context = vm.createContext(window);
  return { window, context, calls, listeners, run: (source) => vm.runInContext(source, context) };
}

function element(attributes = {}, { insideButton = false } = {}) {
  return {
    getAttribute: (name) => (name in attributes ? attributes[name] : null),
    closest: (selector) => (insideButton || attributes.tag === 'button' ? {} : null),
  };
}

function press(page, target, { button = 0, detail = 1 } = {}) {
  let prevented = false;
  page.listeners.mousedown({ button, detail, target, preventDefault: () => { prevented = true; } });
  return prevented;
}

test('invoke sends the command, the run key and JSON arguments, and settles with the answer', async () => {
  const page = makePage();
  page.run(pageApi);
  const api = page.window.__SHELL__;
  assert.equal(page.window.__shellPostInvoke, undefined, 'the native function is taken away');

  const resolved = api.invoke('desktop_get_prefs', { a: 1 });
  const rejected = api.invoke('desktop_nope');
  assert.deepEqual(page.calls.map((c) => [c.command, c.key, c.body]),
    [['desktop_get_prefs', 'k3y', '{"a":1}'], ['desktop_nope', 'k3y', '{}']]);
  page.calls[0].callback(true, '{"closeToTray":true}');
  page.calls[1].callback(false, '"Command desktop_nope not allowed by ACL"');
  assert.deepEqual(await resolved, { closeToTray: true });
  await assert.rejects(rejected, (e) => e === 'Command desktop_nope not allowed by ACL');

  api.invoke('bytes', new Uint8Array([1, 2, 3]).buffer);
  assert.ok(page.calls[2].body instanceof page.window.Uint8Array);
  assert.deepEqual([...page.calls[2].body], [1, 2, 3]);

  const circular = {};
  circular.self = circular;
  await assert.rejects(api.invoke('x', circular));
});

test('window and app helpers call the framework commands for the calling window', async () => {
  const page = makePage();
  page.run(pageApi);
  const current = page.window.__SHELL__.window.getCurrent();
  assert.equal(current.label, 'main');
  current.minimize();
  current.toggleMaximize();
  current.close();
  page.window.__SHELL__.app.getVersion();
  assert.deepEqual(page.calls.map((c) => [c.command, c.body]), [
    ['plugin:window|minimize', '{}'], ['plugin:window|toggle_maximize', '{}'],
    ['plugin:window|close', '{}'], ['plugin:app|version', '{}']]);
});

test('events: listen registers, dispatch reaches the handler, the returned function unlistens', async () => {
  const page = makePage();
  page.run(pageApi);
  const seen = [];
  const pending = page.window.__SHELL__.event.listen('call-state', (e) => seen.push(e));
  assert.equal(page.calls[0].command, 'plugin:event|listen');
  page.calls[0].callback(true, '7');
  const unlisten = await pending;
  page.run('window.__SHELL_DISPATCH__({"event":"call-state","payload":{"muted":true}})');
  page.run('window.__SHELL_DISPATCH__({"event":"other","payload":1})');
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [{ event: 'call-state', id: 7, payload: { muted: true } }]);
  unlisten();
  assert.deepEqual(JSON.parse(page.calls[1].body), { event: 'call-state', eventId: 7 });
  page.run('window.__SHELL_DISPATCH__({"event":"call-state","payload":2})');
  assert.equal(seen.length, 1);
});

test('drag regions: a primary press directly on an empty drag attribute drags, a double press maximises', () => {
  const page = makePage();
  page.run(pageApi);
  const bar = element({ 'data-shell-drag-region': '' });
  assert.equal(press(page, bar), true);
  press(page, bar, { detail: 2 });
  press(page, bar, { button: 2 });
  press(page, element({}));  // a child of the bar, without the attribute
  press(page, element({ 'data-shell-drag-region': 'no' }));
  press(page, element({ 'data-shell-drag-region': '', tag: 'button' }));
  press(page, element({ 'data-shell-drag-region': '' }, { insideButton: true }));
  assert.deepEqual(page.calls.map((c) => c.command),
    ['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize']);
});

test('component scripts do nothing without the page API and attach their operations with it', () => {
  const bare = makePage({ withChannel: false });
  for (const source of componentScripts) bare.run(source);
  assert.deepEqual(Object.keys(bare.window).filter((k) => k.startsWith('__')), []);

  const page = makePage();
  page.run(pageApi);
  for (const source of componentScripts) page.run(source);
  const api = page.window.__SHELL__;
  for (const name of ['autostart', 'deepLink', 'globalShortcut', 'notification', 'opener', 'process',
    'updater', 'windowState']) {
    assert.equal(typeof api[name], 'object', name);
  }
  api.autostart.isEnabled();
  api.opener.openUrl('https://velmor.app/ajuda');
  api.updater.check();
  assert.deepEqual(page.calls.map((c) => [c.command, c.body]), [
    ['plugin:autostart|is_enabled', '{}'],
    ['plugin:opener|open_url', '{"url":"https://velmor.app/ajuda"}'],
    ['plugin:updater|check', '{}']]);
});

test('without the native channel every call is refused, not left pending', async () => {
  const page = makePage({ withChannel: false });
  page.run(pageApi);
  await assert.rejects(page.window.__SHELL__.invoke('x'), (e) => e === 'the command channel is not available');
});
