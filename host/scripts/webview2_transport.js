// Host transport of the command bridge on WebView2, whose document-start scripts all run in
// the page's own world (it has no isolated script worlds). It is added before every other
// host script, so it takes the engine's message channel (window.chrome.webview) before page
// script can touch it, and keeps its own copies of what it uses.
//
// Each call goes to the host alone as one string web message: this document's token, a line
// feed, the call text. The address of the calling document is not part of the message: the
// host takes it from the engine, which reports the top-level document that posted the message,
// so page script cannot claim another one. The token is drawn at random when the document
// starts and lives only in this closure: the engine delivers a web message to whatever
// document the web view shows when it arrives, which may already be the next one (whose call
// ids start again at 1), so each answer comes back as the token of the document that called,
// a line feed and the answer text, and only an answer under this document's token is handed to
// the page side, as a "__host:answer" event. The host refuses a message it cannot tie to a call
// with an answer whose id is null (under the caller's token, or none where it could not read
// one); that one is written to the console.
//
// It takes the page side's calls by cancelling their event ("__host:call" with one call text,
// "__host:calls" with several joined by line feeds), so the page side knows that they went
// out, posts them in the order they came (a long batch a slice per task, so that the page
// keeps drawing while it goes out), and rejects a call whose post fails (its id read from the
// start of the call text, which the page side writes as {"id":<n>,...).
(function () {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview || typeof webview.postMessage !== 'function') return;
  const post = webview.postMessage.bind(webview);
  const listenHost = webview.addEventListener.bind(webview);
  const listen = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const HostEvent = CustomEvent;
  const stringify = JSON.stringify;
  const startsWith = String.prototype.startsWith;
  const logError = console.error.bind(console);
  const queueTask = window.queueMicrotask.bind(window);
  const callId = /^\{"id":(\d{1,16})[,}]/;
  const exec = RegExp.prototype.exec;
  const refusal = '{"id":null,';
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const random = window.crypto && window.crypto.getRandomValues;
  if (typeof random !== 'function') return;
  const token = (function () {
    const bytes = random.call(window.crypto, new Uint8Array(16));
    let text = '';
    for (let i = 0; i < bytes.length; i++) {
      text += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    }
    return text;
  })();

  function answer(text) {
    dispatch.call(window, new HostEvent('__host:answer', { detail: text }));
  }

  function fail(call, error) {
    const match = exec.call(callId, call);
    if (!match) return;
    answer(stringify({ id: Number(match[1]), ok: false, error: error }));
  }

  function reason(error, fallback) {
    const text = error && error.message !== undefined ? String(error.message) : String(error || '');
    return text || fallback;
  }

  listenHost('message', function (event) {
    const data = event.data;
    if (typeof data !== 'string') return;
    const split = indexOf.call(data, '\n');
    if (split < 0) return;
    const to = slice.call(data, 0, split);
    const text = slice.call(data, split + 1);
    if (startsWith.call(text, refusal)) {
      if (to === token || to === '') logError('host bridge:', text);
      return;
    }
    if (to === token) answer(text);
  });

  function send(call) {
    try {
      post(token + '\n' + call);
    } catch (e) {
      queueTask(function () {
        fail(call, 'the call could not be passed to the host: ' + reason(e, 'no reason given'));
      });
    }
  }

  // Calls waiting to be posted, in order. A long batch is posted a slice per task, so that
  // the page keeps drawing frames.
  const kSlice = 256;
  const waiting = [];
  let head = 0;
  const wake = new MessageChannel();

  function drain() {
    const end = Math.min(waiting.length, head + kSlice);
    for (; head < end; head++) {
      const call = waiting[head];
      waiting[head] = undefined;
      send(call);
    }
    if (head < waiting.length) {
      wake.port2.postMessage(0);
    } else {
      waiting.length = 0;
      head = 0;
    }
  }
  wake.port1.onmessage = drain;

  listen.call(window, '__host:call', function (event) {
    const call = event.detail;
    if (typeof call !== 'string') return;
    event.preventDefault();
    if (head === waiting.length) send(call);
    else waiting.push(call);
  });

  listen.call(window, '__host:calls', function (event) {
    const calls = event.detail;
    if (typeof calls !== 'string') return;
    event.preventDefault();
    const idle = head === waiting.length;
    let start = 0;
    for (;;) {
      const end = calls.indexOf('\n', start);
      if (end < 0) break;
      waiting.push(calls.slice(start, end));
      start = end + 1;
    }
    waiting.push(calls.slice(start));
    if (idle) drain();
  });
})();
