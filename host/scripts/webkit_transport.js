// Host transport of the command bridge, run in the host's own script world of top-level
// documents only. Page script cannot see this world nor its message handler; this world
// reads the document's real address, which page script cannot change, and passes each
// call to the host together with it.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.__host_bridge__;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;

  window.addEventListener('__host:call', function (event) {
    if (typeof event.detail !== 'string') return;
    let reply;
    try {
      reply = post(stringify([document.URL, event.detail]));
    } catch (e) {
      return;
    }
    Promise.resolve(reply).then(function (answer) {
      if (typeof answer !== 'string') return;
      window.dispatchEvent(new CustomEvent('__host:answer', { detail: answer }));
    }, function () {});
  });
})();
