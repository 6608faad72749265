// Page API of the notification facility, attached to the host page API's global object.
(function () {
  'use strict';
  const host = window.__HOST__;
  if (!host) return;
  const invoke = host.core.invoke;
  host.notification = Object.freeze({
    isPermissionGranted: function () {
      return invoke('notification.is_permission_granted', {});
    },
    requestPermission: function () {
      return invoke('notification.request_permission', {});
    },
    // sendNotification("title") or sendNotification({title, body, ...})
    sendNotification: function (options) {
      const opts = typeof options === 'string' ? { title: options } : options;
      return invoke('notification.notify', { options: opts });
    },
  });
})();
