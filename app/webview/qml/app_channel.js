// The page's one channel to the application: window.postAppMessage(name, body). Messages posted
// before the channel is open wait for it, in order.
(function () {
  var queue = [];
  var target = null;
  window.postAppMessage = function (name, body) {
    if (target) target.post(name, body);
    else queue.push([name, body]);
  };
  function open() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.appChannel;
      queue.forEach(function (message) { target.post(message[0], message[1]); });
      queue = [];
    });
    return true;
  }
  if (!open()) document.addEventListener("DOMContentLoaded", open);
})();
