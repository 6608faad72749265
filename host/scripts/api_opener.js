// Page API of the opener facility, attached to the host page API's global object.
(function () {
  'use strict';
  const host = window.__HOST__;
  if (!host) return;
  const invoke = host.core.invoke;
  host.opener = Object.freeze({
    // openUrl(url): opens a mailto:, tel:, http:// or https:// address with the system's
    // default handler.
    openUrl: function (url) {
      return invoke('opener.open_url', { url: String(url) });
    },
    // revealItemInDir(path): shows the file in the desktop's file manager.
    revealItemInDir: function (path) {
      return invoke('opener.reveal_item_in_dir', { path: String(path) });
    },
  });
})();
