// Link handler of the opener facility: links that ask for a new window (target "_blank",
// or a click with Ctrl or Shift) open with the system's default handler.
(function () {
  'use strict';
  const internals = window.__HOST_INTERNALS__;
  if (!internals) return;
  const invoke = internals.invoke;
  const protocols = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = event.composedPath();
    let link = null;
    for (let i = 0; i < path.length; i++) {
      const name = path[i].nodeName;
      if (typeof name === 'string' && name.toUpperCase() === 'A') {
        link = path[i];
        break;
      }
    }
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    // An address that does not parse throws here, before the default action is
    // prevented, and the click goes on as the engine handles it.
    const url = new URL(link.href);
    if (protocols.indexOf(url.protocol) !== -1) {
      event.preventDefault();
      invoke('opener.open_url', { url: link.href });
    }
  });
})();
