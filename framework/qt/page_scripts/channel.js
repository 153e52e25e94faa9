// The page end of the command channel on Qt WebEngine. Gives the document the native function the
// page API takes, post(command, key, body, callback), and carries each call as a request of the
// channel's scheme: the engine tells the program which origin the requesting document has, which
// no page can forge. Such a request has no body here, so the call travels in its URL, in parts
// where it is longer than the engine takes. Injected at document start into every frame, ahead of
// the page API.
(function () {
  'use strict';
  // Everything used below is taken now, before any script of the page ran, so that a page that
  // replaces a prototype's method later neither breaks the channel nor sees the key.
  var apply = Reflect.apply;
  var Request = XMLHttpRequest;
  var open = Request.prototype.open;
  var send = Request.prototype.send;
  var listen = EventTarget.prototype.addEventListener;
  var responseText = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
  var defaultView = Object.getOwnPropertyDescriptor(Document.prototype, 'defaultView').get;
  var isView = ArrayBuffer.isView;
  var Bytes = Uint8Array;
  var subarray = Uint8Array.prototype.subarray;
  var encode = encodeURIComponent;
  var fromCharCode = String.fromCharCode;
  var base64 = btoa;
  var replace = String.prototype.replace;
  var slice = String.prototype.slice;
  var charAt = String.prototype.charAt;
  var indexOf = String.prototype.indexOf;
  var toHex = Number.prototype.toString;
  var randomValues = Crypto.prototype.getRandomValues;
  var randomSource = crypto;
  var Words = Uint32Array;
  var stringify = JSON.stringify;
  var ownDocument = document;

  var BASE = '__FW_CHANNEL_BASE__';
  var WINDOW = '__FW_CHANNEL_WINDOW__';
  var MAX_BYTES = __FW_MAX_MESSAGE_BYTES__;
  var PART_CHARS = __FW_PART_CHARS__;
  var REFUSED = 'the command channel refused the call: ';

  function tooLarge(size) {
    return 'IPC message too large: ' + size + ' bytes, at most ' + MAX_BYTES;
  }

  function refuse(callback, message) {
    callback(false, stringify(message));
  }

  // The UTF-8 size of a percent-encoded text: each escape stands for one byte.
  function utf8Size(encoded) {
    var escapes = 0;
    for (var at = apply(indexOf, encoded, ['%']); at >= 0; at = apply(indexOf, encoded, ['%', at + 3])) {
      escapes++;
    }
    return encoded.length - 2 * escapes;
  }

  function base64url(bytes) {
    var binary = '';
    for (var at = 0; at < bytes.length; at += 0x8000) {
      binary += apply(fromCharCode, null, apply(subarray, bytes, [at, at + 0x8000]));
    }
    return apply(replace, apply(replace, base64(binary), [/\+/g, '-']), [/\//g, '_']);
  }

  function messageId() {
    var words = new Words(2);
    apply(randomValues, randomSource, [words]);
    return apply(toHex, words[0], [16]) + apply(toHex, words[1], [16]);
  }

  // Calls `then(text)` with the reply's text, or null when the request failed.
  function request(url, then) {
    var call = new Request();
    apply(listen, call, ['load', function () { then(apply(responseText, call, [])); }]);
    apply(listen, call, ['error', function () { then(null); }]);
    apply(open, call, ['GET', url]);
    apply(send, call, []);
  }

  // The body in pieces of at most `size` characters, never inside a percent escape, and in whole
  // groups of four for base64.
  function pieces(text, size, raw) {
    var result = [];
    var at = 0;
    while (at < text.length) {
      var end = Math.min(at + size, text.length);
      if (raw) {
        end = at + Math.max(4, end - at - ((end - at) % 4));
      } else if (end < text.length) {
        if (apply(charAt, text, [end - 1]) === '%') end -= 1;
        else if (apply(charAt, text, [end - 2]) === '%') end -= 2;
      }
      result[result.length] = apply(slice, text, [at, end]);
      at = end;
    }
    return result;
  }

  function post(command, key, body, callback) {
    if (typeof callback !== 'function') return;
    // A document its frame has replaced has no window any more; its calls speak for nobody.
    if (apply(defaultView, ownDocument, []) === null) {
      refuse(callback, REFUSED + 'the document that made it is no longer shown');
      return;
    }
    var raw = isView(body);
    if (raw && !(body instanceof Bytes)) body = new Bytes(body.buffer, body.byteOffset, body.byteLength);
    if (typeof command !== 'string' || typeof key !== 'string' || (!raw && typeof body !== 'string')) {
      refuse(callback, REFUSED + 'invalid arguments');
      return;
    }
    // Every UTF-16 unit takes at least one UTF-8 byte: past the limit nothing is encoded.
    var floor = command.length + body.length;
    if (floor > MAX_BYTES) {
      refuse(callback, tooLarge(floor));
      return;
    }
    var encodedCommand, encodedKey, encodedBody;
    try {
      encodedCommand = encode(command);
    } catch (loneSurrogate) {
      refuse(callback, REFUSED + 'the command name is not valid Unicode (it has a lone surrogate)');
      return;
    }
    try {
      encodedKey = encode(key);
      encodedBody = raw ? base64url(body) : encode(body);
    } catch (loneSurrogate) {
      refuse(callback, REFUSED + 'a text is not valid Unicode (it has a lone surrogate)');
      return;
    }
    var size = utf8Size(encodedCommand) + (raw ? body.length : utf8Size(encodedBody));
    if (size > MAX_BYTES) {
      refuse(callback, tooLarge(size));
      return;
    }
    if (encodedCommand.length > PART_CHARS) {
      refuse(callback, REFUSED + 'the command name is longer than the channel carries');
      return;
    }
    var head = BASE + '?w=' + WINDOW + '&k=' + encodedKey + '&r=' + (raw ? '1' : '0');
    // The reply: "1" or "0" (resolved or rejected) and the value's JSON text; "-" when the call
    // was dropped, which leaves the page's call pending.
    function finish(text) {
      if (text === null || text.length === 0) {
        refuse(callback, 'the command channel failed');
      } else if (text !== '-') {
        callback(apply(charAt, text, [0]) === '1', apply(slice, text, [1]));
      }
    }
    if (encodedCommand.length + encodedBody.length <= PART_CHARS) {
      request(head + '&c=' + encodedCommand + '&b=' + encodedBody, finish);
      return;
    }
    var parts = pieces(encodedBody, PART_CHARS, raw);
    var id = messageId();
    var index = 0;
    function next() {
      var url = head + '&m=' + id + '&i=' + index + '&n=' + parts.length +
                (index === 0 ? '&c=' + encodedCommand : '') + '&b=' + parts[index];
      index++;
      request(url, index < parts.length ? function (text) {
        if (text !== null && apply(charAt, text, [0]) === '1') next();
        else finish(text);
      } : finish);
    }
    next();
  }

  Object.defineProperty(window, '__shellPostInvoke', {value: post, configurable: true, writable: true});
})();
