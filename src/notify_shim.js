(function () {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.notify) {
    return;
  }
  if (!window.webkit) {
    window.webkit = {};
  }
  if (!window.webkit.messageHandlers) {
    window.webkit.messageHandlers = {};
  }
  window.webkit.messageHandlers.notify = {
    postMessage: function (payload) {
      if (!payload) {
        payload = {};
      }
      try {
        var invoke = window.__HOST__.core.invoke;
        var title = String(payload.title || 'Kalmora');
        var body = String(payload.body || '');
        invoke('notify_desktop', { title: title, body: body });
      } catch (e) {
        console.error('Desktop-Notify Fehler:', e);
      }
    }
  };
})();
