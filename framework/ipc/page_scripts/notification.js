// Attaches the page operations of notifications to the page API; does nothing
// without the page API.
window.__SHELL__ &&
  window.__SHELL__.component('notification', 'notification', function (call) {
    'use strict';
    return {
      isPermissionGranted: function () {
        return call('is_permission_granted', {});
      },
      requestPermission: function () {
        return call('request_permission', {});
      },
      sendNotification: function (options) {
        return call('notify', options === undefined ? {} : { options: options });
      },
      checkPermissions: function () {
        return call('check_permissions', {});
      },
      permissionState: function () {
        return call('permission_state', {});
      },
      getActive: function () {
        return call('get_active', {});
      },
      getPending: function () {
        return call('get_pending', {});
      },
      removeActive: function (notifications) {
        return call('remove_active', { notifications: notifications });
      },
      cancel: function (notifications) {
        return call('cancel', { notifications: notifications });
      },
      createChannel: function (args) {
        return call('create_channel', args === undefined ? {} : { args: args });
      },
      removeChannel: function (id) {
        return call('delete_channel', { id: id });
      },
      channels: function () {
        return call('list_channels', {});
      },
    };
  });
