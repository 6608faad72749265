// Web Notifications replacement: window.Notification shows desktop notifications through
// the host's notification facility.
(function () {
  'use strict';
  const internals = window.__HOST_INTERNALS__;
  if (!internals) return;
  const invoke = internals.invoke;

  let storedPermission = 'default';
  let mayChange = false;

  function setPermission(value) {
    mayChange = true;
    try {
      Notification.permission = value;
    } finally {
      mayChange = false;
    }
  }

  function Notification(title, options) {
    const opts = options || {};
    opts.title = title;
    Object.freeze(opts);
    invoke('notification.notify', { options: opts });
  }

  Notification.requestPermission = function () {
    return invoke('notification.request_permission', {}).then(function (answer) {
      setPermission(answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);
      return answer;
    });
  };

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    configurable: false,
    get: function () {
      return storedPermission;
    },
    set: function (value) {
      if (!mayChange) throw new Error('Readonly property');
      storedPermission = value;
    },
  });

  window.Notification = Notification;

  // Initial check: the facility is not asked; the stored permission is not "granted"
  // yet, so it becomes "denied" until the page asks for permission.
  const granted = storedPermission === 'granted';
  Promise.resolve(granted).then(function (isGranted) {
    setPermission(isGranted ? 'granted' : 'denied');
  });
})();
