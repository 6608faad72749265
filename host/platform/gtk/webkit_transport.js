// Host transport of the command bridge, run in the host's own script world of top-level
// documents only. Page script cannot see this world nor its message handler; this world
// reads the document's real address, which page script cannot change, and passes each
// call to the host together with it, as one string: the document URL, a line feed, the call
// text (a serialized URL has no line feed). The document of a window that page script opened
// (it has an opener when this world starts, before any page script) puts "popup " before its
// URL: the host answers it as a popup, whatever content manager the engine gave it.
//
// It takes the page side's calls by cancelling their event ("__host:call" with one call text,
// "__host:calls" with several joined by line feeds), so the page side knows that they went
// out, posts them in the order they came (a long batch a slice per task, so that the page
// keeps drawing while it goes out), and settles every call it took: with the host's answer, or, when the host refuses the
// message or the post fails, with a rejection for the call's id (read from the start of the
// call text, which the page side writes as {"id":<n>,...).
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.__host_bridge__;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const callId = /^\{"id":(\d{1,16})[,}]/;
  const mark = window.opener !== null ? 'popup ' : '';

  // `window` follows the frame to its next document, while an answer may come after this
  // document went: it must not reach the next one, whose calls have the same ids.
  const ownDocument = document;

  function answer(text) {
    if (window.document !== ownDocument) return;
    window.dispatchEvent(new CustomEvent('__host:answer', { detail: text }));
  }

  function fail(call, error) {
    const match = callId.exec(call);
    if (!match) return;
    answer(stringify({ id: Number(match[1]), ok: false, error: error }));
  }

  function reason(error, fallback) {
    const text = error && error.message !== undefined ? String(error.message) : String(error || '');
    return text || fallback;
  }

  function send(url, call) {
    let reply;
    try {
      reply = post(mark + url + '\n' + call);
    } catch (e) {
      queueMicrotask(function () {
        fail(call, 'the call could not be passed to the host: ' + reason(e, 'no reason given'));
      });
      return;
    }
    reply.then(function (text) {
      if (typeof text === 'string') answer(text);
      else fail(call, 'the host gave no answer');
    }, function (e) {
      fail(call, reason(e, 'the host refused the call'));
    });
  }

  // Calls waiting to be posted, in order, each with the document address it was made at.
  // A long batch is posted a slice per task, so that the page keeps drawing frames.
  const kSlice = 256;
  const waitingUrls = [];
  const waitingCalls = [];
  let head = 0;
  const wake = new MessageChannel();

  function drain() {
    const end = Math.min(waitingCalls.length, head + kSlice);
    for (; head < end; head++) {
      const url = waitingUrls[head];
      const call = waitingCalls[head];
      waitingUrls[head] = waitingCalls[head] = undefined;
      send(url, call);
    }
    if (head < waitingCalls.length) {
      wake.port2.postMessage(0);
    } else {
      waitingUrls.length = waitingCalls.length = 0;
      head = 0;
    }
  }
  wake.port1.onmessage = drain;

  function enqueue(url, call) {
    waitingUrls.push(url);
    waitingCalls.push(call);
  }

  window.addEventListener('__host:call', function (event) {
    const call = event.detail;
    if (typeof call !== 'string') return;
    event.preventDefault();
    if (head === waitingCalls.length) send(document.URL, call);
    else enqueue(document.URL, call);
  });

  window.addEventListener('__host:calls', function (event) {
    const calls = event.detail;
    if (typeof calls !== 'string') return;
    event.preventDefault();
    const url = document.URL;
    const idle = head === waitingCalls.length;
    let start = 0;
    for (;;) {
      const end = calls.indexOf('\n', start);
      if (end < 0) break;
      enqueue(url, calls.slice(start, end));
      start = end + 1;
    }
    enqueue(url, calls.slice(start));
    if (idle) drain();
  });
})();
