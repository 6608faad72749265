// Bridge script: the first host script of every top-level document, in the page's own
// world. It marks the page as running inside the host, provides the invoke function and
// the event support that the host page API builds on.
//
// A call travels as a JSON text {"id", "cmd", "args"} (or "bytes", base64, for a raw
// byte payload) to the host's transport, which lives in a script world of its own that page
// script cannot see. The calls made in one turn of page script go together in one cancelable
// event on window: "__host:call" with the call text as detail when there is one, or
// "__host:calls" with the call texts joined by line feeds (JSON texts as JSON.stringify
// writes them have none). The transport takes the event (cancelling it), so this side knows
// that the calls went out, forwards each with the real document address and hands each answer
// back as a "__host:answer" event {"id", "ok", "value"|"error"}. Every call settles: a call
// text over the host's size limit, or one that no transport took, is rejected at once.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__HOST_INTERNALS__')) return;

  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const HostEvent = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const NativeMap = Map;
  const toBase64 = window.btoa.bind(window);
  const fromCharCode = String.fromCharCode;
  const charCodeAt = String.prototype.charCodeAt;
  const queueTask = window.queueMicrotask.bind(window);

  // The host's limit for one call text, in UTF-8 bytes.
  const kMaxCallBytes = 16 * 1024 * 1024;

  Object.defineProperty(window, '__HOST_RUNTIME__', {
    value: true, writable: false, enumerable: false, configurable: false,
  });

  const pending = new NativeMap();
  const callbacks = new NativeMap();
  let nextId = 1;

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return null;
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return toBase64(text);
  }

  // UTF-8 length of a call text. JSON.stringify writes lone surrogates as escapes, so every
  // surrogate here is half of a pair (4 bytes for the pair).
  function utf8Length(text) {
    let bytes = text.length;
    for (let i = 0; i < text.length; i++) {
      const unit = charCodeAt.call(text, i);
      if (unit < 0x80) continue;
      if (unit < 0x800) bytes += 1;
      else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length) { bytes += 2; i++; }
      else bytes += 2;
    }
    return bytes;
  }

  function fitsLimit(text) {
    if (text.length * 3 <= kMaxCallBytes) return true;
    return text.length <= kMaxCallBytes && utf8Length(text) <= kMaxCallBytes;
  }

  // Calls made in this turn, sent together when it ends: ids and call texts.
  let outIds = [];
  let outTexts = [];
  // Call texts up to this many characters in all share one event; a longer one goes alone.
  const kGroupChars = 1024 * 1024;

  // Dispatches the calls [from, to) of the given lists in one event; rejects those that no
  // transport took.
  function send(ids, texts, from, to) {
    let detail = texts[from];
    for (let i = from + 1; i < to; i++) detail += '\n' + texts[i];
    let taken = false;
    try {
      taken = !dispatch.call(window, new HostEvent(to - from === 1 ? '__host:call' : '__host:calls',
                                                   { detail: detail, cancelable: true }));
    } finally {
      if (!taken) {
        for (let i = from; i < to; i++) {
          const entry = pending.get(ids[i]);
          if (!entry) continue;
          pending.delete(ids[i]);
          entry.reject('command ' + entry.cmd + ' cannot be sent: no host transport took the call');
        }
      }
    }
  }

  function flush() {
    const ids = outIds;
    const texts = outTexts;
    outIds = [];
    outTexts = [];
    let from = 0;
    let chars = 0;
    for (let i = 0; i < texts.length; i++) {
      if (i > from && chars + texts[i].length > kGroupChars) {
        sendGroup(ids, texts, from, i);
        from = i;
        chars = 0;
      }
      chars += texts[i].length + 1;
    }
    sendGroup(ids, texts, from, texts.length);
  }

  // send(), where a failure of one group (its calls are rejected) does not hold up the next.
  function sendGroup(ids, texts, from, to) {
    try {
      send(ids, texts, from, to);
    } catch (e) {
      // already settled by send()
    }
  }

  // invoke(command, args) -> Promise settling with the command's answer, or rejecting
  // with the error text.
  function invoke(command, args) {
    return new NativePromise(function (resolve, reject) {
      const id = nextId++;
      const message = { id: id, cmd: String(command) };
      const bytes = bytesOf(args);
      if (bytes) message.bytes = base64(bytes);
      else message.args = args === undefined ? {} : args;
      let text;
      try {
        text = stringify(message);
      } catch (e) {
        reject('arguments of ' + message.cmd + ' cannot be sent: ' + e.message);
        return;
      }
      if (!fitsLimit(text)) {
        reject('arguments of ' + message.cmd + ' cannot be sent: the call is ' + utf8Length(text) +
               ' bytes, over the limit of 16 MiB (' + kMaxCallBytes + ' bytes)');
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject, cmd: message.cmd });
      const queued = outTexts.length;
      outIds[queued] = id;
      outTexts[queued] = text;
      if (queued === 0) queueTask(flush);
    });
  }

  listen.call(window, '__host:answer', function (event) {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let answer;
    try {
      answer = parse(text);
    } catch (e) {
      return;
    }
    const entry = answer && pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok) entry.resolve(answer.value === undefined ? null : answer.value);
    else entry.reject(answer.error);
  });

  // Event support: page callbacks registered under a number, called by the host with
  // deliver(id, payload).
  function registerCallback(fn, once) {
    const id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function deliver(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(payload);
  }

  Object.defineProperty(window, '__HOST_INTERNALS__', {
    value: Object.freeze({
      invoke: invoke,
      registerCallback: registerCallback,
      unregisterCallback: unregisterCallback,
      deliver: deliver,
      // How many calls wait for their answer.
      pendingCalls: function () { return pending.size; },
    }),
    writable: false, enumerable: false, configurable: false,
  });
})();
